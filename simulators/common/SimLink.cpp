/*
 * LockDrop holds the lock lost for forMs from afterMs on, repeating every everyMs when that is
 * positive. BitErrorRate maps Eb/No to an error rate.
 */
#include "sim/SimLink.h"

#include <algorithm>
#include <cmath>

namespace simcommon {

bool LockDrop::Active(double atMs) const {
    if (!Enabled() || atMs < afterMs) return false;
    const double into = atMs - afterMs;
    if (everyMs <= 0.0) return into < forMs;
    return std::fmod(into, everyMs) < forMs;
}

double LockDrop::DroppedBefore(double atMs) const {
    if (!Enabled() || atMs <= afterMs) return 0.0;
    const double into = atMs - afterMs;
    if (everyMs <= 0.0) return std::min(into, forMs);
    const double periods = std::floor(into / everyMs);
    // For example, afterMs 1000, everyMs 500, forMs 100 and atMs 2250 give periods 2 and a result
    // of 200 + 100 = 300.
    return periods * std::min(forMs, everyMs) + std::min(into - periods * everyMs, forMs);
}

double LockDrop::Overlap(double fromMs, double toMs) const {
    if (toMs <= fromMs) return 0.0;
    return std::clamp(DroppedBefore(toMs) - DroppedBefore(fromMs), 0.0, toMs - fromMs);
}

// Converts dB to a linear ratio first. For example, 0 dB gives 0.5·erfc(1), about 0.079.
double BitErrorRate(double ebNoDb) { return 0.5 * std::erfc(std::sqrt(std::pow(10.0, ebNoDb / 10.0))); }

}  // namespace simcommon
