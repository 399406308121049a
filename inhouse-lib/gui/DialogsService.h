#pragma once
// Every message box, input box and file dialog of the programs goes through one
// service: Qt dialogs in the programs, a scripted stand-in in tests (ScriptedDialogs.h)
// so that nothing ever blocks on a modal dialog.
#include <string>

namespace inhouse {

enum class DialogButtons { Ok, YesNo, YesNoCancel };
enum class DialogIcon { None, Information, Warning, Error, Question };
enum class DialogResult { Ok, Yes, No, Cancel };

struct FileDialogRequest {
    std::string title;  // "Open File" / "Save File"
    std::string initialDirectory;
    std::string filter;            // description|pattern pairs: "File Type (*.cfg)|*.cfg"
    std::string defaultExtension;  // without the dot: "cfg"
    std::string presetName;        // the file name shown at first
};

class DialogsService {
public:
    virtual ~DialogsService() = default;
    // The button pressed.
    virtual DialogResult Message(const std::string& text, const std::string& caption, DialogButtons buttons,
                                 DialogIcon icon) = 0;
    // The text in the box when OK is pressed; Cancel returns the default text.
    virtual std::string Input(const std::string& caption, const std::string& prompt,
                              const std::string& defaultText) = 0;
    // True with the chosen full path when the operator confirms.
    virtual bool OpenFile(const FileDialogRequest& request, std::string& path) = 0;
    virtual bool SaveFile(const FileDialogRequest& request, std::string& path) = 0;
};

// The current service.  Before any is set this is a built-in stand-in that answers
// every call with its default (see ScriptedDialogs) and never blocks.
DialogsService& Dialogs();
// Installs `service` (the caller keeps ownership); nullptr restores the built-in stand-in.
// Returns the service that was current.
DialogsService* SetDialogsService(DialogsService* service);

// Installs a service for the lifetime of a scope, then restores the previous one.
class ScopedDialogsService {
public:
    explicit ScopedDialogsService(DialogsService& service) : previous_(SetDialogsService(&service)) {}
    ~ScopedDialogsService() { SetDialogsService(previous_); }
    ScopedDialogsService(const ScopedDialogsService&) = delete;
    ScopedDialogsService& operator=(const ScopedDialogsService&) = delete;

private:
    DialogsService* previous_;
};

// Program start-up: Qt dialogs, or, when the environment variable SUITE_AUTO_DIALOGS is
// set (automated runs of the real programs), an auto-answer stand-in that writes every
// box to stderr, to the file named by SUITE_DIALOG_LOG when set, and to the error log.
// Also routes the library's "ERROR"/"INFO" boxes through the service.  Needs a QApplication.
void InstallProgramDialogs();
// Routes the library's "ERROR"/"INFO" boxes (SetMessageBoxSink) through Dialogs().
void InstallMessageBoxSink();

// The VCL standard input box.
std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultText);

}  // namespace inhouse
