#pragma once
// Setup files: every channel's bitsync setup and every card's IRIG setup as an INI-style
// text file. The configuration file uses the same format plus the last setup file name.
#include <string>

#include "Rt61Api.h"

class progrt61class;

namespace rt61 {

inline constexpr const char* ConfigFileBaseName = "RT61CFG.CFG";
inline constexpr const char* SetupFileExtension = "RT61";

std::string BitsyncSectionName(int card, int channel);  // "BITSYNC_0_1"
std::string IrigSectionName(int card);                  // "IRIG_2"

// False when any key could not be written.
bool WriteBitsyncKeys(const std::string& file, const std::string& section, const devapi::Rt61BitsyncSetup& setup);
// A missing or non-decimal value leaves its field; a value read is held within its range.
void ReadBitsyncKeys(const std::string& file, const std::string& section, devapi::Rt61BitsyncSetup& setup);

enum class SaveResult { Saved, Protected, Failed };

// Copies an existing file to name + ".BAK", then replaces it as a whole (written beside,
// renamed over it), so a crash never leaves half a setup. A write-protected file is left
// as it was (only the backup is made). `setupFileName` goes into "CommonArea" only when
// `fileName` is the configuration file.
SaveResult SaveSetupFile(progrt61class& model, const std::string& fileName, const std::string& configFileName,
                         const std::string& setupFileName);

// False when the file does not exist. Reading the configuration file also restores
// `setupFileName` when the one it names still exists.
bool LoadSetupFile(progrt61class& model, const std::string& fileName, const std::string& configFileName,
                   std::string& setupFileName);

}  // namespace rt61
