#pragma once
// The dialogs service of the programs: modal Qt dialogs over the active window.
#include "DialogsService.h"

class QtDialogsService : public DialogsService {
public:
    DialogResult Message(const std::string& text, const std::string& caption, DialogButtons buttons,
                         DialogIcon icon) override;
    std::string Input(const std::string& caption, const std::string& prompt, const std::string& defaultText) override;
    bool OpenFile(const FileDialogRequest& request, std::string& path) override;
    bool SaveFile(const FileDialogRequest& request, std::string& path) override;
};

// "File Type (*.cfg)|*.cfg" -> "File Type (*.cfg)"; several pairs joined with ";;".
std::string QtFilterFromPairs(const std::string& filter);
