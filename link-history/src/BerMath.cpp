/*
 * Folds one channel's samples, in order, into the rate of the latest counted interval and the rate
 * over the whole current test run.
 */
#include "linkhistory/BerMath.h"

namespace linkhistory {

BerPoint BerAccumulator::Add(const HistorySample& sample) {
    BerPoint point;
    // A second without a running test, or an invented one, ends the run: the totals are cleared
    // and an empty point comes back.
    if (!sample.Has(kFlagBertActive) || sample.Has(kFlagSimulateMode)) {
        Reset();
        return point;
    }
    if (sample.Has(kFlagBertRestart)) Reset();
    if (sample.Has(kFlagCounted)) {
        bits_ += sample.bits;
        errors_ += sample.errors;
        interval_.reset();
        // The interval rate is held until the next count; e.g. 3 errors over 1,000,000 bits gives
        // 3e-6.
        if (sample.bits > 0) interval_ = static_cast<double>(sample.errors) / sample.bits;
    }
    point.interval = interval_;
    if (bits_ > 0) point.cumulative = static_cast<double>(errors_) / static_cast<double>(bits_);
    return point;
}

}  // namespace linkhistory
