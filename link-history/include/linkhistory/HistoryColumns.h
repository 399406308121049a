#pragma once
// A channel's history summarised per pixel column, so drawing a day costs what drawing
// five minutes does: a repaint walks the columns, not the samples.  Columns are anchored
// to host time (column k holds the seconds k*width .. (k+1)*width), so new samples only
// touch the newest column and the rest slide; the samples of the span are walked once,
// when the span or the number of columns changes.
#include <cstdint>
#include <deque>

#include "HistoryRing.h"

namespace linkhistory {

struct HistoryColumn {
    int8_t band = -1;        // the worst lock band of the column (see BandOf); -1: none
    bool simulated = false;  // a simulate-mode second lies in the column
    bool berZero = false;    // a count without an error
    bool hasEbNo = false;
    bool hasBer = false;                             // a count with errors: the decades below
    int16_t ebMin = 0, ebMax = 0, ebLast = 0;        // Eb/No, 0.01 dB
    float berMin = 0, berMax = 0, berLast = 0;       // log10 of errors / bits
    uint32_t first = 0, last = 0;                    // host seconds of the column's first and last sample
    uint32_t ebFirstSecond = 0, ebLastSecond = 0;    // of its first and last Eb/No
    uint32_t berFirstSecond = 0, berLastSecond = 0;  // of its first and last rate (zero included)
};

// Lock bands in severity order, so a column shows its worst second: locked, marginal,
// searching, no signal, error, absent.  -1 for Unknown.
int BandOf(LockState state);
inline constexpr int kBandCount = 6;

class HistoryColumns {
public:
    // `span` seconds over `columns` columns (both at least 1); drops what was summarised.
    void Configure(double span, int columns);
    double SecondsPerColumn() const { return secondsPerColumn_; }
    int Columns() const { return columns_; }

    // Summarises the samples pushed since the last call (all of the span after a
    // Configure, a cleared ring or one that wrapped past what was seen).  Returns the
    // number of samples walked.
    std::size_t Update(const HistoryRing& ring);

    bool Empty() const { return columnsHeld_.empty(); }
    // Column index of a host second, and the newest index held.
    int64_t IndexOf(double hostSecond) const;
    int64_t NewestIndex() const { return firstIndex_ + static_cast<int64_t>(columnsHeld_.size()) - 1; }
    // Null outside what is held.
    const HistoryColumn* At(int64_t index) const;

private:
    void Add(const HistorySample& sample);

    double secondsPerColumn_ = 1.0;
    int columns_ = 1;
    bool rebuild_ = true;
    uint64_t seenRevision_ = 0;
    int64_t firstIndex_ = 0;
    std::deque<HistoryColumn> columnsHeld_;
};

}  // namespace linkhistory
