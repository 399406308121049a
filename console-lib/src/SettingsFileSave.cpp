#include "console/SettingsFileSave.h"

#include <filesystem>
#include <mutex>
#include <set>

#include "console/SettingsFileRead.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Files.h"

namespace console {

namespace {

SaveResult Refused(const std::string& file, SaveResult::Status status, std::string reason) {
    SaveResult r;
    r.status = status;
    r.file = file;
    r.reason = std::move(reason);
    return r;
}

// Only the regular file at the name is copied: a link is not followed (it could point
// at any file this user may read), nor a FIFO opened. A backup that cannot be made is
// logged; the save goes on, since the file itself is still replaced whole or not at all.
void MakeBackup(const std::string& file) {
    std::string data;
    const platform::ReadResult read = platform::ReadRegularFile(file, data, false);
    if (read.status == platform::ReadStatus::Missing) return;
    const std::string backup = file + ".BAK";
    if (!read.ok()) {
        LogMessage("BACKUP NOT MADE " + backup + ": " + file + " is " + read.Reason(), 1);
        return;
    }
    const platform::ReplaceResult written = platform::ReplaceFileSafely(
        backup, data, platform::ReplaceOptions{.refuseReadOnly = false, .mode = int(read.mode)});
    if (!written) LogMessage("BACKUP NOT MADE " + backup + ": " + written.Reason(), 1);
}

// Files whose ".BAK" this run has made (or tried to make: a failure is logged once).
bool FirstBackupOfRun(const std::string& file) {
    static std::mutex mutex;
    static std::set<std::string> done;
    std::lock_guard<std::mutex> lock(mutex);
    return done.insert(std::filesystem::path(file).lexically_normal().string()).second;
}

}  // namespace

SaveResult SaveSettingsFile(const std::string& file, const inhouse::inifile::SettingsText& text, Backup backup) {
    if (KeptUnread(file)) return Refused(file, SaveResult::Kept, "not read at start-up, left as it is");
    // A save that will be refused leaves the backup alone too.
    if (const platform::ReplaceResult check = platform::CheckReplaceable(file); !check)
        return SaveResult::From(file, check);
    if (backup == Backup::EverySave || FirstBackupOfRun(file)) MakeBackup(file);
    return SaveResult::From(file, platform::ReplaceFileSafely(file, text.Text()));
}

SaveResult SaveSetupText(const std::string& file, const inhouse::inifile::SettingsText& text, bool allKept,
                         Backup backup) {
    if (allKept) return SaveSettingsFile(file, text, backup);
    return Refused(file, SaveResult::Failed, "a name or value cannot be kept in a setup file");
}

bool ConfigurationSnapshot::operator==(const ConfigurationSnapshot& other) const {
    return file == other.file && lastSetupFile == other.lastSetupFile && cardsPresent == other.cardsPresent &&
           allKept == other.allKept && absentCardSections == other.absentCardSections &&
           cards.Text() == other.cards.Text();
}

SaveResult SaveConfiguration(const ConfigurationSnapshot& snapshot) {
    const std::string& file = snapshot.file;
    if (!snapshot.cardsPresent) return SaveConfigurationWithoutCards(file, snapshot.lastSetupFile);
    if (KeptUnread(file)) return Refused(file, SaveResult::Kept, "not read at start-up, left as it is");
    // One read: what is adopted from the file is what was checked (a read that fails now
    // must not turn into a save of defaults).
    platform::ReadResult read;
    const inhouse::inifile::SettingsText old = inhouse::inifile::SettingsText::FromFile(file, &read);
    if (read.status == platform::ReadStatus::Failed)
        return Refused(file, SaveResult::Failed, "could not be read: " + read.Reason());

    inhouse::inifile::SettingsText text;
    bool ok = text.Set("CommonArea", "LastSetupFile", snapshot.lastSetupFile) && snapshot.allKept;
    // Keys of [CommonArea] this program does not write (the history's CSV switch, an
    // operator's own) stay: the save must not cost them.
    text.Adopt(old, "CommonArea");
    text.Adopt(snapshot.cards);
    for (const std::string& section : snapshot.absentCardSections) text.Adopt(old, section);
    return SaveSetupText(file, text, ok, Backup::OncePerRun);
}

SaveResult SaveConfigurationWithoutCards(const std::string& configFile, const std::string& setupFileName) {
    if (KeptUnread(configFile)) return Refused(configFile, SaveResult::Kept, "not read at start-up, left as it is");
    platform::ReadResult read;
    inhouse::inifile::SettingsText text = inhouse::inifile::SettingsText::FromFile(configFile, &read);
    if (read.status == platform::ReadStatus::Failed)
        return Refused(configFile, SaveResult::Failed, "could not be read: " + read.Reason());
    const std::string* last = text.Find("CommonArea", "LastSetupFile");
    SaveResult unchanged;
    unchanged.file = configFile;
    if (last && *last == setupFileName) return unchanged;
    if (!text.Set("CommonArea", "LastSetupFile", setupFileName))
        return Refused(configFile, SaveResult::Failed, "the file name cannot be kept in a settings file");
    return SaveSettingsFile(configFile, text, Backup::OncePerRun);
}

void RemoveLeftoverTemporaries(const std::string& folder) {
    for (const std::string& removed : platform::RemoveLeftoverTemporaries(folder))
        LogMessage("LEFTOVER TEMPORARY FILE REMOVED " + removed, 0);
}

void LogFailedSave(const char* what, const SaveResult& result) {
    if (!result.ok() && result.status != SaveResult::Kept)
        LogMessage(std::string(what) + " NOT SAVED " + result.Describe(), 1);
}

}  // namespace console
