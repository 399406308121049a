#include "linkhistory/HistoryRing.h"

#include <cassert>

namespace linkhistory {

HistoryRing::HistoryRing(std::size_t capacity) : capacity_(capacity ? capacity : 1) {}

void HistoryRing::Push(const HistorySample& sample) {
    if (samples_.size() < capacity_) {
        // Grown in steps, not reserved whole: a day of eight channels would otherwise
        // be taken at start-up.  Never past the capacity, which plain doubling would do.
        if (samples_.size() == samples_.capacity()) {
            const std::size_t doubled = samples_.size() < 1024 ? 1024 : samples_.size() * 2;
            samples_.reserve(doubled < capacity_ ? doubled : capacity_);
        }
        samples_.push_back(sample);
    } else {
        samples_[start_] = sample;
        start_ = (start_ + 1) % capacity_;
    }
    ++pushed_;
}

void HistoryRing::Clear() {
    samples_.clear();
    samples_.shrink_to_fit();
    start_ = 0;
    ++pushed_;
}

const HistorySample& HistoryRing::At(std::size_t i) const {
    assert(i < samples_.size());
    std::size_t k = start_ + i;
    if (k >= samples_.size()) k -= samples_.size();
    return samples_[k];
}

std::size_t HistoryRing::LowerBound(uint32_t hostSecond) const {
    std::size_t low = 0, high = Size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (At(mid).hostSecond < hostSecond)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

}  // namespace linkhistory
