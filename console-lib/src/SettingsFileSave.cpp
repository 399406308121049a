#include "console/SettingsFileSave.h"

#include <filesystem>
#include <system_error>

#include "QelBorFilesUnit.h"
#include "QelWinSpeakerUnit.h"
#include "platform/Files.h"

namespace console {

SaveResult SaveSettingsFile(const std::string& file, const inifile::SettingsText& text) {
    // Only a regular file is copied: opening a FIFO at the name would block the save.
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) BackupFile(file);
    return SaveResult::From(file, platform::ReplaceFileSafely(file, text.Text()));
}

SaveResult SaveSetupText(const std::string& file, const inifile::SettingsText& text, bool allKept) {
    if (allKept) return SaveSettingsFile(file, text);
    SaveResult refused;
    refused.status = SaveResult::Failed;
    refused.file = file;
    refused.reason = "a name or value cannot be kept in a setup file";
    return refused;
}

SaveResult SaveConfigurationWithoutCards(const std::string& configFile, const std::string& setupFileName) {
    inifile::SettingsText text = inifile::SettingsText::FromFile(configFile);
    const std::string* last = text.Find("CommonArea", "LastSetupFile");
    SaveResult unchanged;
    unchanged.file = configFile;
    if (last && *last == setupFileName) return unchanged;
    if (!text.Set("CommonArea", "LastSetupFile", setupFileName)) {
        unchanged.status = SaveResult::Failed;
        unchanged.reason = "the file name cannot be kept in a settings file";
        return unchanged;
    }
    return SaveSettingsFile(configFile, text);
}

void LogFailedSave(const char* what, const SaveResult& result) {
    if (!result.ok()) LogMessage(std::string(what) + " NOT SAVED " + result.Describe(), 1);
}

}  // namespace console
