#pragma once
// Operator-facing texts of the Rt61 bitsync settings, index = stored value.
#include <array>
#include <string>

namespace rt61 {

inline constexpr int kPcmCodeCount = 27;
extern const std::array<const char*, kPcmCodeCount> kPcmCodeTexts;
extern const std::array<const char*, 8> kLoopBwTexts;
extern const std::array<const char*, 4> kClockPhaseTexts;
extern const std::array<const char*, 5> kSourceTexts;
extern const std::array<const char*, 3> kDetectorTexts;
extern const std::array<const char*, 4> kImpedanceSeTexts;
extern const std::array<const char*, 4> kImpedanceDiffTexts;
extern const std::array<const char*, 20> kTestPatternTexts;

// Text of `index` in `table`, or "" when the index is outside it (a value read from a
// file or a device is never trusted to be in range).
template <std::size_t N>
std::string TableText(const std::array<const char*, N>& table, long long index) {
    return (index >= 0 && index < static_cast<long long>(N)) ? table[static_cast<std::size_t>(index)] : "";
}

}  // namespace rt61
