#pragma once
// Test stand-in of the dialogs service: answers from queues of scripted answers, records
// every call and never blocks.  An unscripted call gets the default answer: OK for an OK
// box, No for Yes/No, Cancel for Yes/No/Cancel; Cancel for inputs (the default text comes
// back) and for file dialogs.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "inhouse/DialogsService.h"

namespace inhouse {

struct DialogCall {
    enum class Kind { Message, Input, OpenFile, SaveFile };
    Kind kind = Kind::Message;
    std::string caption;  // message caption, input caption or file dialog title
    std::string text;     // message text or input prompt
    DialogButtons buttons = DialogButtons::Ok;
    DialogIcon icon = DialogIcon::None;
    std::string defaultText;  // input boxes
    FileDialogRequest file;   // file dialogs
    std::string answer;       // what the call returned, as text ("OK", "Yes", the input, the path, "Cancel")
};

class ScriptedDialogs : public DialogsService {
public:
    void QueueButton(DialogResult button);
    void QueueInput(const std::string& text);  // OK pressed with this text in the box
    void QueueInputCancel();
    void QueueFile(const std::string& path);  // the operator picks this path
    void QueueFileCancel();

    const std::vector<DialogCall>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    size_t PendingAnswers() const { return buttons_.size() + inputs_.size() + files_.size(); }
    // Called after each call is recorded (the auto-answer mode logs the boxes this way).
    void SetObserver(std::function<void(const DialogCall&)> observer) { observer_ = std::move(observer); }

    DialogResult Message(const std::string& text, const std::string& caption, DialogButtons buttons,
                         DialogIcon icon) override;
    std::string Input(const std::string& caption, const std::string& prompt, const std::string& defaultText) override;
    bool OpenFile(const FileDialogRequest& request, std::string& path) override;
    bool SaveFile(const FileDialogRequest& request, std::string& path) override;

private:
    struct TextAnswer {
        bool accepted;
        std::string text;
    };
    bool File(DialogCall::Kind kind, const FileDialogRequest& request, std::string& path);
    void Record(DialogCall call);

    std::deque<DialogResult> buttons_;
    std::deque<TextAnswer> inputs_;
    std::deque<TextAnswer> files_;
    std::vector<DialogCall> calls_;
    std::function<void(const DialogCall&)> observer_;
};

const char* DialogResultText(DialogResult result);  // "OK", "Yes", "No", "Cancel"

}  // namespace inhouse
