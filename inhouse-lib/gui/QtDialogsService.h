#pragma once
// The dialogs service of the programs: modal Qt dialogs over the active window.
#include "inhouse/DialogsService.h"

class QFont;
class QString;
class QWidget;

namespace inhouse {

class QtDialogsService : public DialogsService {
public:
    DialogResult Message(const std::string& text, const std::string& caption, DialogButtons buttons,
                         DialogIcon icon) override;
    std::string Input(const std::string& caption, const std::string& prompt, const std::string& defaultText) override;
    bool OpenFile(const FileDialogRequest& request, std::string& path) override;
    bool SaveFile(const FileDialogRequest& request, std::string& path) override;
};

// How many of the service's dialogs are in their loops now (one inside another counts
// twice): while this is not 0, code that will go on after a dialog is on the stack.
int RunningDialogs();

// The window a dialog belongs to when no window of the program is active (the program's
// main window; nullptr: none).
void SetDialogsOwner(QWidget* window);

// "File Type (*.cfg)|*.cfg" -> "File Type (*.cfg)"; several pairs joined with ";;".
std::string QtFilterFromPairs(const std::string& filter);

// The width a dialog needs so that the window manager shows `title` whole: the title
// measured in a bold `font` (title bars are mostly bold) plus room for the frame's icon
// and buttons.  The number prompt's title is the only place the allowed range is shown.
int WidthForTitle(const QString& title, const QFont& font);

}  // namespace inhouse
