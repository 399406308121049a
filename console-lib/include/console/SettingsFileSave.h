#pragma once
// The one way a console saves a settings file it has built whole: the old file is kept
// as name + ".BAK", then the file is replaced in one step. A read-only file is left as
// it was (its ".BAK" is still made, as the station did).
#include <string>

#include "console/SaveResult.h"
#include "SettingsText.h"

namespace console {

SaveResult SaveSettingsFile(const std::string& file, const inifile::SettingsText& text);

// A setup or configuration file built key by key: saved as above when every key could be
// kept (`allKept`), else nothing is written and the result says why.
SaveResult SaveSetupText(const std::string& file, const inifile::SettingsText& text, bool allKept);

// The exit save of a configuration file when the console has no real cards (the device
// library could not be bound, or it found none): the card sections in the file and its
// ".BAK" are the operator's record of setups this run never read, so they stay exactly
// as they are; only "CommonArea" / "LastSetupFile" is written, and only when it changed.
SaveResult SaveConfigurationWithoutCards(const std::string& configFile, const std::string& setupFileName);

// A save that failed goes to the log: "<what> NOT SAVED <file>: <reason>". Nothing for a
// save that succeeded.
void LogFailedSave(const char* what, const SaveResult& result);

}  // namespace console
