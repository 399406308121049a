/*
 * Answers each dialog call from the front of a FIFO queue, with one queue for buttons, one for
 * input boxes and one shared by both file dialogs. When a queue is empty, the call gets the answer
 * written in that method. Each call is then stored in calls_ with its answer as text and passed to
 * the observer, so a test can check what was asked as well as what came back.
 */
#include "inhouse/ScriptedDialogs.h"

namespace inhouse {

// Gives the text stored as a message call's answer. A value outside the four cases gives "".
const char* DialogResultText(DialogResult result) {
    switch (result) {
    case DialogResult::Ok: return "OK";
    case DialogResult::Yes: return "Yes";
    case DialogResult::No: return "No";
    case DialogResult::Cancel: return "Cancel";
    }
    return "";
}

void ScriptedDialogs::QueueButton(DialogResult button) { buttons_.push_back(button); }
void ScriptedDialogs::QueueInput(const std::string& text) { inputs_.push_back({true, text}); }
void ScriptedDialogs::QueueInputCancel() { inputs_.push_back({false, {}}); }
void ScriptedDialogs::QueueFile(const std::string& path) { files_.push_back({true, path}); }
void ScriptedDialogs::QueueFileCancel() { files_.push_back({false, {}}); }

// The observer gets a reference to the record already in calls_, so Calls() includes the call
// while the observer runs.
void ScriptedDialogs::Record(DialogCall call) {
    calls_.push_back(std::move(call));
    if (observer_) observer_(calls_.back());
}

// A queued button is returned as it is, even if it is not one of `buttons`. An empty queue on a
// YesNo box answers No and records "No".
DialogResult ScriptedDialogs::Message(const std::string& text, const std::string& caption, DialogButtons buttons,
                                      DialogIcon icon) {
    // Unscripted: the answer that commits to nothing.
    DialogResult answer = buttons == DialogButtons::Ok      ? DialogResult::Ok
                          : buttons == DialogButtons::YesNo ? DialogResult::No
                                                            : DialogResult::Cancel;
    if (!buttons_.empty()) {
        answer = buttons_.front();
        buttons_.pop_front();
    }
    DialogCall call;
    call.kind = DialogCall::Kind::Message;
    call.caption = caption;
    call.text = text;
    call.buttons = buttons;
    call.icon = icon;
    call.answer = DialogResultText(answer);
    Record(std::move(call));
    return answer;
}

std::string ScriptedDialogs::Input(const std::string& caption, const std::string& prompt,
                                   const std::string& defaultText) {
    std::string answer = defaultText;  // Cancel gives the default text back
    // A queued cancel is used up and leaves the default text, which is the same result as an empty
    // queue.
    if (!inputs_.empty()) {
        if (inputs_.front().accepted) answer = inputs_.front().text;
        inputs_.pop_front();
    }
    DialogCall call;
    call.kind = DialogCall::Kind::Input;
    call.caption = caption;
    call.text = prompt;
    call.defaultText = defaultText;
    call.answer = answer;
    Record(std::move(call));
    return answer;
}

// OpenFile and SaveFile share files_, so queued answers are used in call order across both kinds.
// On cancel `path` is left unchanged. A picked path is recorded as the answer, and a cancel is
// recorded as "Cancel".
bool ScriptedDialogs::File(DialogCall::Kind kind, const FileDialogRequest& request, std::string& path) {
    bool accepted = false;
    if (!files_.empty()) {
        accepted = files_.front().accepted;
        if (accepted) path = files_.front().text;
        files_.pop_front();
    }
    DialogCall call;
    call.kind = kind;
    call.caption = request.title;
    // The filter is also put in `text`, so a check can read it without opening `file`.
    call.text = request.filter;
    call.file = request;
    call.answer = accepted ? path : "Cancel";
    Record(std::move(call));
    return accepted;
}

bool ScriptedDialogs::OpenFile(const FileDialogRequest& request, std::string& path) {
    return File(DialogCall::Kind::OpenFile, request, path);
}

bool ScriptedDialogs::SaveFile(const FileDialogRequest& request, std::string& path) {
    return File(DialogCall::Kind::SaveFile, request, path);
}

}  // namespace inhouse
