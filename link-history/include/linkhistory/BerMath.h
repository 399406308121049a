#pragma once
// Bit error rate per sample interval and cumulative over the current test run.
#include <cstdint>
#include <optional>

#include "HistorySample.h"

namespace linkhistory {

struct BerPoint {
    // errors / bits over the bits counted since the previous count, held on the seconds
    // until the next count (a card counted every 2 s has it on every row); none without bits
    std::optional<double> interval;
    std::optional<double> cumulative;  // over the run since the card's counters restarted
};

// Feed a channel's samples oldest first.  A sample without the test on (or simulated)
// ends the run; a restart flag begins a new one, so a counter reset never mixes two
// tests.  Only samples with a count add to the run.
class BerAccumulator {
public:
    BerPoint Add(const HistorySample& sample);
    void Reset() {
        bits_ = errors_ = 0;
        interval_.reset();
    }

private:
    uint64_t bits_ = 0, errors_ = 0;
    std::optional<double> interval_;
};

}  // namespace linkhistory
