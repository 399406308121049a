#include "linkhistory/BerMath.h"

namespace linkhistory {

BerPoint BerAccumulator::Add(const HistorySample& sample)
{
    BerPoint point;
    if (!sample.Has(kFlagBertActive)) {
        Reset();
        return point;
    }
    if (sample.Has(kFlagBertRestart)) Reset();
    bits_ += sample.bits;
    errors_ += sample.errors;
    if (sample.bits > 0) point.interval = static_cast<double>(sample.errors) / sample.bits;
    if (bits_ > 0) point.cumulative = static_cast<double>(errors_) / static_cast<double>(bits_);
    return point;
}

}  // namespace linkhistory
