#pragma once
// Setup files (every card's bitsync setup, quick react mode and IRIG setup; the
// configuration file also names the last setup file) and the window positions file.
#include <array>
#include <string>

#include "progrt63class.h"

namespace rt63 {

inline constexpr const char* kConfigFileName = "RT60PCFG.CFG";
inline constexpr const char* kSetupExtension = "RT60P";
inline constexpr const char* kPositionsFileName = "Rt63Last.pos";

// False (nothing changed) when the file does not exist.  Reads only the sections of
// cards below the card count.  When `file` is the configuration file, its
// "LastSetupFile" becomes `setupFileName` if that names something that exists.
bool LoadSetupFile(progrt63class& model, const std::string& file, const std::string& configFileName,
                   std::string& setupFileName);

enum class SaveResult { Saved, Protected, Failed };
// Keeps the previous contents in file + ".BAK" and replaces the file atomically.  A
// protected (read-only or otherwise not plainly writable) file is left untouched.
SaveResult SaveSetupFile(progrt63class& model, const std::string& file, const std::string& configFileName,
                         const std::string& setupFileName);

struct WindowPosition {
    int32_t left = 200;
    int32_t top = 200;
    bool wasVisible = false;
};
struct PositionTable {
    int32_t mainLeft = 120;
    int32_t mainTop = 140;
    std::array<WindowPosition, kMaxCards> cards{};
};

// Present, well-formed keys replace the table's values; the others keep them.
void ReadPositions(const std::string& file, PositionTable& table);
// All four card sections whatever the card count; WasVisible only when asked.
bool WritePositions(const std::string& file, const PositionTable& table, bool writeWasVisible);

}  // namespace rt63
