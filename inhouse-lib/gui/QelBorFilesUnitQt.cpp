#include "inhouse/QelBorFilesUnitQt.h"

#include "inhouse/DialogsService.h"
#include "inhouse/QelBorFilesUnit.h"

namespace {

using inhouse::Dialogs;
using inhouse::FileDialogRequest;

FileDialogRequest Request(const char* title, const std::string& initialDirectory, const std::string& extension,
                          const std::string& suggestedName) {
    // ".cfg", "*.cfg" and "cfg" all mean the extension cfg.
    const auto dot = extension.find('.');
    const std::string ext = dot == std::string::npos ? extension : extension.substr(dot + 1);
    FileDialogRequest r;
    r.title = title;
    r.initialDirectory = initialDirectory;
    r.defaultExtension = ext;
    r.filter = "File Type (*." + ext + ")|*." + ext;
    r.presetName = FileNameStem(suggestedName);
    return r;
}

}  // namespace

// The owner is not passed on: the Qt service parents its dialog to the active window,
// which is the owner in every call the programs make.
bool OpenFileDialog(QWidget*, const std::string& initialDirectory, const std::string& extension, std::string& fileName,
                    const std::string& suggestedName) {
    std::string path;
    if (!Dialogs().OpenFile(Request("Open File", initialDirectory, extension, suggestedName), path)) return false;
    fileName = path;
    return true;
}

bool SaveFileDialog(QWidget*, const std::string& initialDirectory, const std::string& extension, std::string& fileName,
                    const std::string& suggestedName) {
    std::string path;
    if (!Dialogs().SaveFile(Request("Save File", initialDirectory, extension, suggestedName), path)) return false;
    fileName = path;
    return true;
}
