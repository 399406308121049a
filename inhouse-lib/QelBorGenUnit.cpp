// Numeric helpers, the time-of-year split and the log wrappers of the consoles.
#include "inhouse/QelBorGenUnit.h"

#include <cmath>
#include <cstdlib>
#include <system_error>

#include "QelInternal.h"
#include "inhouse/QelWinSpeakerUnit.h"

namespace {
using inhouse::BoxIcon;
using inhouse::kMaxSecondsOfYear;
using inhouse::ShowMessageBox;

constexpr double kIntLow = -2147483647.0;
constexpr double kIntHigh = 4294967295.0;

// NaN gives 0 and anything past a bound gives that bound, so 5e9 gives 4294967295 and -1e12 gives
// -2147483647; inside, the cast truncates, which is exact for floor or ceil results.
int64_t ClampToIntRange(double v) {
    if (std::isnan(v)) return 0;
    if (v < kIntLow) return static_cast<int64_t>(kIntLow);
    if (v > kIntHigh) return static_cast<int64_t>(kIntHigh);
    return static_cast<int64_t>(v);
}
}  // namespace

int64_t FloorToInt(double value) { return ClampToIntRange(std::floor(value)); }
int64_t CeilToInt(double value) { return ClampToIntRange(std::ceil(value)); }

int64_t RoundToInt(double value) {
    int64_t f = FloorToInt(value);
    int64_t c = CeilToInt(value);
    // An integer value makes f equal c; otherwise the nearer one wins by distance, e.g. 2.7: 0.7
    // against 0.3 gives 3.
    return (value - static_cast<double>(f)) <= (static_cast<double>(c) - value) ? f : c;
}

double SafePower(double base, double exponent) {
    double r = std::pow(base, exponent);
    // Overflow and NaN both come back as 0: pow(10, 400) and pow(-8, 0.5) give 0.
    return std::isfinite(r) ? r : 0.0;
}

bool IsFiniteNumber(double value) { return std::isfinite(value); }

double ClampToRange(double boundA, double boundB, double value) {
    double lo = std::fmin(boundA, boundB);
    double hi = std::fmax(boundA, boundB);
    if (value > hi) return hi;
    if (value < lo) return lo;
    return value;
}

bool InRange(double value, double boundA, double boundB) {
    double lo = std::fmin(boundA, boundB);
    double hi = std::fmax(boundA, boundB);
    return hi >= value && value >= lo;
}

// The bit check comes before the shift because shifting a 32-bit word by 32 or more is undefined.
bool TestBit(uint32_t word, int bit) { return bit >= 0 && bit < 32 && ((word >> bit) & 1u); }
uint32_t SetBit(uint32_t word, int bit) { return (bit >= 0 && bit < 32) ? (word | (1u << bit)) : word; }
uint32_t ClearBit(uint32_t word, int bit) { return (bit >= 0 && bit < 32) ? (word & ~(1u << bit)) : word; }

std::string SystemErrorText(int errorCode) { return std::error_code(errorCode, std::generic_category()).message(); }

// Only the low 15 bits of rand() are kept, so mask 0xFFFF gives at most 0x7FFF.
uint32_t RandomBits(uint32_t mask) { return static_cast<uint32_t>(std::rand() & 0x7FFF) & mask; }

bool SplitSecondsOfYear(double secondsOfYear, int& day, int& hours, int& minutes, double& seconds) {
    if (!std::isfinite(secondsOfYear) || secondsOfYear < 0 || secondsOfYear > kMaxSecondsOfYear) {
        day = hours = minutes = 0;
        seconds = 0;
        return false;
    }
    // Each field is floored from the remainder of the one before: 90061.5 gives day 1, hours 1,
    // minutes 1, seconds 1.5.
    day = static_cast<int>(FloorToInt(secondsOfYear / 86400.0));
    double rest = secondsOfYear - day * 86400.0;
    hours = static_cast<int>(FloorToInt(rest / 3600.0));
    rest -= hours * 3600.0;
    minutes = static_cast<int>(FloorToInt(rest / 60.0));
    seconds = rest - minutes * 60.0;
    // When rounding in the subtractions leaves 60 or more seconds, seconds go to 0 and a minute is
    // added; minutes and hours carry the same way.
    if (seconds >= 60.0) {
        seconds = 0;
        ++minutes;
    }
    if (minutes > 59) {
        minutes = 0;
        ++hours;
    }
    if (hours > 23) {
        hours = 0;
        ++day;
    }
    return true;
}

void LogInfo(const std::string& text, int32_t code, bool showBox) {
    ChangeToDirectory(StartupDirectory);
    // A failed write returns here, so the box only follows a successful write.
    if (!inhouse::detail::WriteToErrorLog(text, code)) return;
    if (showBox) ShowMessageBox(text, "INFO", BoxIcon::Information);
}

void LogInfoLine(const std::string& text, int32_t code, bool showBox) {
    std::string line = text + "\r\n";
    // Passing showBox on would tie the box to the write's success.
    LogInfo(line, code, false);
    if (showBox) ShowMessageBox(line, "INFO", BoxIcon::Information);
}

void LogWithSource(const char* sourceFile, int line, const char* function, const std::string& text, int32_t code) {
    std::string file = sourceFile ? sourceFile : "";
    // Either separator counts, so "src/dev/Panel.cpp" and "src\dev\Panel.cpp" both become
    // "Panel.cpp".
    size_t slash = file.find_last_of("/\\");
    if (slash != std::string::npos) file.erase(0, slash + 1);
    LogInfo("[" + file + ":" + FormatFixed(line, 9, 0) + " " + (function ? function : "") + "()] " + text, code, false);
}
