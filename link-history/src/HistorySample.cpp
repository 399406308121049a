/*
 * Packs live readings into a history sample's compact integer fields: levels become scaled fixed
 * point with one value reserved as the missing mark, and IRIG time is split into whole seconds and
 * milliseconds.
 */
#include "linkhistory/HistorySample.h"

#include <cmath>

#include "inhouse/QelTimersUnit.h"

namespace linkhistory {

bool IsLocked(LockState state) { return state == LockState::Locked || state == LockState::LockedMarginal; }

namespace {
// Rounds to the nearest step, so PackEbNo(20.04) stores 2004. NaN and infinities store kNoLevel,
// and every other value is clamped into the range above it.
int16_t PackScaled(double value, double scale) {
    if (!std::isfinite(value)) return kNoLevel;
    const double scaled = std::round(value * scale);
    // The lowest value is the sentinel, so the range ends one above it.
    if (scaled <= kNoLevel + 1.0) return kNoLevel + 1;
    if (scaled >= 32767.0) return 32767;
    return static_cast<int16_t>(scaled);
}
}  // namespace

int16_t PackEbNo(double dB) { return PackScaled(dB, 100.0); }
int16_t PackAgc(double volts) { return PackScaled(volts, 1000.0); }

bool PackIrigTime(double secondsOfYear, uint32_t& second, uint16_t& millisecond) {
    // Both outputs are set before the checks, so a rejected time leaves kNoIrigTime.
    second = kNoIrigTime;
    millisecond = 0;
    if (!std::isfinite(secondsOfYear) || secondsOfYear < 0.0 || secondsOfYear > inhouse::kMaxSecondsOfYear)
        return false;
    // Rounds to the nearest millisecond before splitting: 86400.9996 gives 86401000 ms, which is
    // second 86401 and millisecond 0.
    const auto ms = static_cast<uint64_t>(std::floor(secondsOfYear * 1000.0 + 0.5));
    second = static_cast<uint32_t>(ms / 1000);
    millisecond = static_cast<uint16_t>(ms % 1000);
    return true;
}

}  // namespace linkhistory
