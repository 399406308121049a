#pragma once
// Open and save dialogs of the File menus, on the dialogs service.  The chosen name is
// returned as chosen: upper-casing it would name a file that does not exist here.
#include <string>

class QWidget;

// `extension` may be "cfg", ".cfg" or "*.cfg"; the preset name is the stem of `suggestedName`.
bool OpenFileDialog(QWidget* owner, const std::string& initialDirectory, const std::string& extension,
                    std::string& fileName, const std::string& suggestedName);
bool SaveFileDialog(QWidget* owner, const std::string& initialDirectory, const std::string& extension,
                    std::string& fileName, const std::string& suggestedName);
