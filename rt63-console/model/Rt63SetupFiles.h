#pragma once
// Setup files: every card's bitsync setup, quick react mode and IRIG setup; the
// configuration file also names the last setup file. (The positions file is the
// console library's.)
#include <string>

#include "console/SaveResult.h"
#include "console/SettingsFileSave.h"
#include "rt63/progrt63class.h"

namespace rt63 {

inline constexpr const char* kConfigFileName = "RT60PCFG.CFG";
inline constexpr const char* kSetupExtension = "RT60P";
inline constexpr const char* kPositionsFileName = "Rt63Last.pos";

using console::SaveResult;

// False (nothing changed) when the file does not exist or cannot be read.  Reads only
// the sections of cards below the card count.  When `file` is the configuration file,
// its "LastSetupFile" becomes `setupFileName` if that names something that exists; it
// first removes temporaries left in its folder by a killed save, and a configuration
// that is there but cannot be read is left as it is for the rest of the run.
bool LoadSetupFile(progrt63class& model, const std::string& file, const std::string& configFileName,
                   std::string& setupFileName);

// The configuration as it is to be saved: the present cards' setups (copied), the
// sections of the cards not present (kept from the file), the last setup file's name.
console::ConfigurationSnapshot ConfigurationSnapshotOf(progrt63class& model, const std::string& configFileName,
                                                       const std::string& setupFileName);

// Keeps the previous contents in file + ".BAK" and replaces the file as a whole.  A
// read-only file is left as it was, its backup too.  The configuration file is saved
// through console::SaveConfiguration: cards not present keep their sections, and
// without real cards (no library, or no card found) only "CommonArea" is written, when
// it changed.
SaveResult SaveSetupFile(progrt63class& model, const std::string& file, const std::string& configFileName,
                         const std::string& setupFileName);

}  // namespace rt63
