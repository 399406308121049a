#pragma once
// Operator-facing texts of the Rt61 bitsync settings, index = stored value.
#include <array>
#include <string>

namespace rt61 {

inline constexpr int PcmCodeCount = 27;
extern const std::array<const char*, PcmCodeCount> PcmCodeTexts;
extern const std::array<const char*, 8> LoopBwTexts;
extern const std::array<const char*, 4> ClockPhaseTexts;
extern const std::array<const char*, 5> SourceTexts;
extern const std::array<const char*, 3> DetectorTexts;
extern const std::array<const char*, 4> ImpedanceSeTexts;
extern const std::array<const char*, 4> ImpedanceDiffTexts;
extern const std::array<const char*, 20> TestPatternTexts;

// Text of `index` in `table`, or "" when the index is outside it (a value read from a
// file or a device is never trusted to be in range).
template <std::size_t N>
std::string TableText(const std::array<const char*, N>& table, long long index) {
    return (index >= 0 && index < static_cast<long long>(N)) ? table[static_cast<std::size_t>(index)] : "";
}

}  // namespace rt61
