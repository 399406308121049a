#pragma once
// Names behind the index fields of Rt63BitsyncSetup, the rules tying bit rate, input
// code and loop bandwidth together, and one "BITSYNC_" section of a setup file.
#include <cstdint>
#include <string>

#include "deviceapi/Rt63Api.h"

namespace inhouse::inifile {
class SettingsText;
}

namespace rt63 {

using devapi::Rt63BitsyncSetup;

inline constexpr int kModelCount = 7;
inline constexpr int kInputSourceCount = 13;
inline constexpr int kBasicInputSourceCount = 4;
inline constexpr int kInputCodeCount = 32;
inline constexpr int kOutputCodeCount = 19;
inline constexpr int kNarrowLoopCount = 8;
inline constexpr int kWideLoopCount = 17;

extern const char* const kModelNames[kModelCount];
extern const char* const kInputSourceShown[kInputSourceCount];
extern const char* const kInputSourceStored[kInputSourceCount];
extern const char* const kInputCodeNames[kInputCodeCount];
extern const char* const kOutputCodeNames[kOutputCodeCount];
extern const char* const kNarrowLoopNames[kNarrowLoopCount];
extern const char* const kWideLoopNames[kWideLoopCount];

// The name at `index`, or "" when the index lies outside the table.
std::string TableName(const char* const* table, int count, int index);
// First exact, case-sensitive match; 0 when nothing matches.
int LookUpName(const char* const* table, int count, const std::string& text);

// Widest loop (lowest index) a bit rate allows; 0 outside 50..45000000.
int MaxLoopBandwidthIndex(int64_t bitRate);
// 25 Mbps for models 0 and 3, else 10 Mbps; halved for the bi-phase input codes.
int32_t MaxBitRate(const Rt63BitsyncSetup& setup);
bool IsBiPhaseCode(int32_t inputCode);
// "1.024 Mbps", "10.0 Mbps", "0.00001 Mbps".
std::string BitRateText(int64_t bitRate);

// Defaults of a fresh setup for a model (the console always passes 0).
Rt63BitsyncSetup DefaultBitsyncSetup(int32_t model);

// The value sent for LoopBandwidth in the alternate loop-bandwidth mode, and the value
// the setup holds afterwards (0 is stored back as 1, the alternate menu's "2.0").
struct LoopBandwidthShift {
    int32_t sent;
    int32_t stored;
};
LoopBandwidthShift ShiftLoopBandwidth(int32_t value);

// One "BITSYNC_" section.  Absent keys leave their fields alone; BerTestingEnabled is
// always cleared on reading.
bool ReadBitsyncSection(const std::string& file, const std::string& section, Rt63BitsyncSetup& setup);
// False when any key could not be kept in the file.
bool WriteBitsyncSection(inhouse::inifile::SettingsText& text, const std::string& section,
                         const Rt63BitsyncSetup& setup);

}  // namespace rt63
