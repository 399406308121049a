#pragma once
// Library-private entry points shared between the units.
#include <cstdint>
#include <string>

namespace inhouse::detail {
// Writes through TheErrorLog when it exists (safe against LogProgramEnd on another
// thread); false when there is no log.
bool WriteToErrorLog(const std::string& text, int32_t code);
}  // namespace inhouse::detail

namespace inhouse::detail {
void CreateSpeaker();   // TheSpeaker, when it does not exist yet
void DestroySpeaker();  // waits for a sound in progress on another thread
}  // namespace inhouse::detail

namespace inhouse::detail {
// FormatTimeOfYearMicro appended to `out` without a temporary string.
void AppendTimeOfYearMicro(std::string& out, double secondsOfYear);
}  // namespace inhouse::detail

namespace inhouse::detail {
// FormatFixed by way of the value's decimal digit string, for every value; FormatFixed
// takes a shorter way for whole numbers that must give the same text.
std::string FormatFixedByDigits(double value, int maxLength, int decimals);
}  // namespace inhouse::detail
