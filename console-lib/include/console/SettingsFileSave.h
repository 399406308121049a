#pragma once
// The one way a console saves a settings file it has built whole: the old file is kept
// as name + ".BAK", then the file is replaced in one step. A save that would be refused
// (read-only file, folder or FIFO at the name) touches nothing, its ".BAK" included.
#include <string>
#include <vector>

#include "console/SaveResult.h"
#include "inhouse/SettingsText.h"

namespace console {

// How often a file's ".BAK" is made: before every save (setup files), or once per run
// before the run's first write, so the backup holds the file as it was at start-up
// (the configuration, written every few seconds while the operator works).
enum class Backup { EverySave, OncePerRun };

SaveResult SaveSettingsFile(const std::string& file, const inhouse::inifile::SettingsText& text,
                            Backup backup = Backup::EverySave);

// A setup or configuration file built key by key: saved as above when every key could be
// kept (`allKept`), else nothing is written and the result says why.
SaveResult SaveSetupText(const std::string& file, const inhouse::inifile::SettingsText& text, bool allKept,
                         Backup backup = Backup::EverySave);

// A console's configuration as it is to be written, taken on the GUI thread (a copy of
// the setups, so the write can run on another thread).
struct ConfigurationSnapshot {
    std::string file;
    std::string lastSetupFile;
    // False without real cards (no library, simulate mode, no card found): the card
    // sections in the file and its ".BAK" are the operator's record of setups this run
    // never read, so they stay exactly as they are; only "CommonArea" / "LastSetupFile"
    // is written, and only when it changed.
    bool cardsPresent = false;
    inhouse::inifile::SettingsText cards;  // the present cards' sections
    bool allKept = true;                   // every key of `cards` could be kept
    // Sections of cards not present this run: taken over from the file as they are.
    std::vector<std::string> absentCardSections;

    bool operator==(const ConfigurationSnapshot& other) const;
};

// The configuration save, at exit and while the console runs: "CommonArea" keys this
// program does not write are kept, the present cards' sections rewritten, the others
// kept; the ".BAK" made once per run. A file that exists but cannot be read now is not
// rewritten (what it holds of other cards would be lost).
SaveResult SaveConfiguration(const ConfigurationSnapshot& snapshot);

// The exit save of a configuration file when the console has no real cards.
SaveResult SaveConfigurationWithoutCards(const std::string& configFile, const std::string& setupFileName);

// Temporaries of saves killed between write and rename, in `folder`: removed, each with
// a log line. For the start of a console, before it reads its files.
void RemoveLeftoverTemporaries(const std::string& folder);

// A save that failed goes to the log: "<what> NOT SAVED <file>: <reason>". Nothing for a
// save that succeeded, nor for a file kept because it could not be read (said at its read).
void LogFailedSave(const char* what, const SaveResult& result);

}  // namespace console
