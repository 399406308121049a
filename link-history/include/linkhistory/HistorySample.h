#pragma once
// One second of a bitsync channel's history: what the console read during that second,
// packed so that a day of samples per channel stays near 2 MB.
#include <cstddef>
#include <cstdint>
#include <limits>

namespace linkhistory {

// The Rt63 card's lock-status scale; the Rt61 card's flags are mapped onto it
// by the Rt61 console's reading, so both consoles' histories read alike.
enum class LockState : uint8_t {
    NoSignal = 0,  // no clock, no signal
    Searching = 1,
    Locked = 2,
    LockedMarginal = 3,  // locked, shown as a caution
    Error = 4,
    Absent = 5,   // the bitsync does not exist
    Unknown = 6,  // nothing read during the second, or a value outside the scale
};
inline constexpr int kLockStateCount = 7;
bool IsLocked(LockState state);

// Sample flags.
enum SampleFlag : uint8_t {
    kFlagSignalAboveThreshold = 1u << 0,
    kFlagQualityAboveThreshold = 1u << 1,
    kFlagPatternSync = 1u << 2,   // test-pattern correlator in sync
    kFlagBertActive = 1u << 3,    // a bit-error-rate test ran during the second
    kFlagBertRestart = 1u << 4,   // the card's counters restarted: a new test run begins here
    kFlagCountsScaled = 1u << 5,  // bits above 2^32-1 in the interval: both counts scaled, ratio kept
    kFlagSimulateMode = 1u << 6,  // the program invented this second's values: none are kept
    kFlagCounted = 1u << 7,       // bits and errors hold the growth since the previous count
};

// Sentinels for values the card did not give.
inline constexpr int16_t kNoLevel = std::numeric_limits<int16_t>::min();
inline constexpr uint32_t kNoIrigTime = std::numeric_limits<uint32_t>::max();

struct HistorySample {
    uint32_t hostSecond = 0;            // host time, whole seconds since 1970-01-01 UTC
    uint32_t irigSecond = kNoIrigTime;  // IRIG time of year, whole seconds (0..31,708,800)
    uint32_t bits = 0;                  // with kFlagCounted: bits counted since the previous count
    uint32_t errors = 0;                // errors counted during that interval
    int16_t ebNoCentiDb = kNoLevel;     // Eb/No (Rt61) or Es/No (Rt63), hundredths of a dB
    int16_t agcMillivolts = kNoLevel;   // AGC threshold / signal voltage, mV
    uint16_t irigMillisecond = 0;       // 0..999, with irigSecond
    LockState lock = LockState::Unknown;
    uint8_t flags = 0;  // SampleFlag bits

    bool HasIrigTime() const { return irigSecond != kNoIrigTime; }
    bool HasEbNo() const { return ebNoCentiDb != kNoLevel; }
    bool HasAgc() const { return agcMillivolts != kNoLevel; }
    double IrigSecondsOfYear() const { return irigSecond + irigMillisecond / 1000.0; }
    double EbNoDb() const { return ebNoCentiDb / 100.0; }
    double AgcVolts() const { return agcMillivolts / 1000.0; }
    bool Has(SampleFlag flag) const { return (flags & flag) != 0; }
};
static_assert(sizeof(HistorySample) == 24, "a day of samples is sized in the README from this");
static_assert(offsetof(HistorySample, ebNoCentiDb) == 16 && offsetof(HistorySample, flags) == 23);

// Value packing, clamped to the field; not-a-number gives the sentinel.
int16_t PackEbNo(double dB);
int16_t PackAgc(double volts);
// False (fields set to "no time") when the time is not finite or outside the year.
bool PackIrigTime(double secondsOfYear, uint32_t& second, uint16_t& millisecond);

}  // namespace linkhistory
