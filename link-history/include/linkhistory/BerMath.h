#pragma once
// Bit error rate per sample interval and cumulative over the current test run.
#include <cstdint>
#include <optional>

#include "HistorySample.h"

namespace linkhistory {

struct BerPoint {
    std::optional<double> interval;    // errors / bits of the sample; none without bits
    std::optional<double> cumulative;  // over the run since the card's counters restarted
};

// Feed a channel's samples oldest first.  A sample without the test on ends the run; a
// restart flag begins a new one, so a counter reset never mixes two tests.
class BerAccumulator {
public:
    BerPoint Add(const HistorySample& sample);
    void Reset() { bits_ = errors_ = 0; }

private:
    uint64_t bits_ = 0, errors_ = 0;
};

}  // namespace linkhistory
