#pragma once
// Setup files: every channel's bitsync setup and every card's IRIG setup as an INI-style
// text file. The configuration file uses the same format plus the last setup file name.
#include <string>

#include "console/SaveResult.h"
#include "console/SettingsFileSave.h"
#include "deviceapi/Rt61Api.h"

class progrt61class;

namespace inhouse::inifile {
class SettingsText;
}

namespace rt61 {

inline constexpr const char* kConfigFileBaseName = "RT61CFG.CFG";
inline constexpr const char* kSetupFileExtension = "RT61";
inline constexpr const char* kPositionsFileBaseName = "Rt61Last.pos";

using console::SaveResult;

std::string BitsyncSectionName(int card, int channel);  // "BITSYNC_0_1"
std::string IrigSectionName(int card);                  // "IRIG_2"

// False when any key could not be kept in the file.
bool WriteBitsyncKeys(inhouse::inifile::SettingsText& text, const std::string& section,
                      const devapi::Rt61BitsyncSetup& setup);
// A missing or non-decimal value leaves its field; a value read is held within its range.
void ReadBitsyncKeys(const std::string& file, const std::string& section, devapi::Rt61BitsyncSetup& setup);

// The configuration as it is to be saved: the present cards' setups (copied), the
// sections of the cards not present (kept from the file), the last setup file's name.
console::ConfigurationSnapshot ConfigurationSnapshotOf(progrt61class& model, const std::string& configFileName,
                                                       const std::string& setupFileName);

// Copies an existing file to name + ".BAK", then replaces it as a whole, so a crash never
// leaves half a setup. A write-protected file is left as it was, its backup too.
// The configuration file (`fileName` == `configFileName`) is saved through
// console::SaveConfiguration: `setupFileName` goes into "CommonArea", cards not present
// keep their sections, and without real cards (no library, or simulate mode) only
// "CommonArea" is written, when changed.
SaveResult SaveSetupFile(progrt61class& model, const std::string& fileName, const std::string& configFileName,
                         const std::string& setupFileName);

// False when the file does not exist or cannot be read. Reading the configuration file
// also restores `setupFileName` when the one it names still exists; it first removes
// temporaries left in its folder by a killed save, and a configuration that is there but
// cannot be read is left as it is for the rest of the run (defaults are used).
bool LoadSetupFile(progrt61class& model, const std::string& fileName, const std::string& configFileName,
                   std::string& setupFileName);

}  // namespace rt61
