#pragma once
// A fixed-capacity ring of samples in arrival order; the oldest is overwritten once full.
// Storage grows with use up to the capacity, so a short run costs little.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "HistorySample.h"

namespace linkhistory {

inline constexpr std::size_t kDayCapacity = 86400;  // 24 h at one sample per second

class HistoryRing {
public:
    explicit HistoryRing(std::size_t capacity = kDayCapacity);  // 0 is taken as 1

    std::size_t Capacity() const { return capacity_; }
    std::size_t Size() const { return samples_.size(); }
    bool Empty() const { return samples_.empty(); }
    // Bytes the ring holds once full.
    std::size_t MemoryAtCapacity() const { return capacity_ * sizeof(HistorySample); }

    void Push(const HistorySample& sample);
    void Clear();

    // 0 is the oldest kept sample; i < Size().
    const HistorySample& At(std::size_t i) const;
    const HistorySample& Newest() const { return At(Size() - 1); }
    // Samples ever pushed; changes whenever the content does, so a view can skip repaints.
    uint64_t Revision() const { return pushed_; }

    // Index of the first sample whose host second is at or after `hostSecond`
    // (Size() when none); needs the host seconds in order, as the recorder keeps them.
    std::size_t LowerBound(uint32_t hostSecond) const;

private:
    std::size_t capacity_;
    std::size_t start_ = 0;  // index of the oldest once the ring has wrapped
    uint64_t pushed_ = 0;
    std::vector<HistorySample> samples_;
};

}  // namespace linkhistory
