/*
 * Summarises a ring's samples into fixed-width time columns for drawing. Configure sets the width
 * and marks a rebuild. Update compares the ring's revision with the last one seen, then either
 * rebuilds from the first sample of the newest `columns` columns or walks only the fresh samples.
 * Add folds each sample into its column, opening empty columns up to it and dropping the oldest
 * beyond the column count. At and NewestIndex then read what is held by absolute column index.
 */
#include "linkhistory/HistoryColumns.h"

#include <algorithm>
#include <cmath>

namespace linkhistory {

int BandOf(LockState state) {
    switch (state) {
    case LockState::Locked: return 0;
    case LockState::LockedMarginal: return 1;
    case LockState::Searching: return 2;
    case LockState::NoSignal: return 3;
    case LockState::Error: return 4;
    case LockState::Absent: return 5;
    default: return -1;
    }
}

void HistoryColumns::Configure(double span, int columns) {
    columns_ = std::max(1, columns);
    // The width may be fractional: a 300 s span over 600 columns gives 0.5 s per column; a span
    // under 1 is taken as 1.
    secondsPerColumn_ = std::max(1.0, span) / columns_;
    rebuild_ = true;
}

int64_t HistoryColumns::IndexOf(double hostSecond) const {
    // floor keeps the index rising with time; e.g. second 1001 at 0.5 s per column is column 2002.
    return static_cast<int64_t>(std::floor(hostSecond / secondsPerColumn_));
}

const HistoryColumn* HistoryColumns::At(int64_t index) const {
    if (index < firstIndex_ || index > NewestIndex()) return nullptr;
    return &columnsHeld_[static_cast<std::size_t>(index - firstIndex_)];
}

std::size_t HistoryColumns::Update(const HistoryRing& ring) {
    const uint64_t revision = ring.Revision();
    const uint64_t fresh = revision - seenRevision_;
    // A cleared ring, or more new samples than it holds: what was summarised is gone.
    if (revision < seenRevision_ || fresh > ring.Size()) rebuild_ = true;
    std::size_t from;
    if (rebuild_) {
        columnsHeld_.clear();
        rebuild_ = false;
        if (ring.Empty()) {
            seenRevision_ = revision;
            return 0;
        }
        // Start of the oldest column still in view: with 60 s columns, 10 columns and newest
        // second 1000, the newest index is 16 and the oldest start (16-10+1)*60 = 420, so samples
        // from 420 on are walked.
        const double oldest = (IndexOf(ring.Newest().hostSecond) - columns_ + 1) * secondsPerColumn_;
        from = ring.LowerBound(static_cast<uint32_t>(std::clamp(std::ceil(oldest), 0.0, 4294967295.0)));
    } else {
        // Fresh samples are the newest `fresh` ones, since fresh was checked not to exceed Size.
        from = ring.Size() - static_cast<std::size_t>(fresh);
    }
    seenRevision_ = revision;
    for (std::size_t i = from; i < ring.Size(); ++i) Add(ring.At(i));
    return ring.Size() - from;
}

void HistoryColumns::Add(const HistorySample& s) {
    const int64_t index = IndexOf(s.hostSecond);
    // A first sample, or one past a gap longer than the span: nothing held stays in view.
    if (columnsHeld_.empty() || index > NewestIndex() + columns_) {
        columnsHeld_.clear();
        firstIndex_ = index;
    }
    if (index < firstIndex_) return;  // the recorder keeps seconds in order; never older
    while (NewestIndex() < index) columnsHeld_.emplace_back();
    // Keeps at most columns_ columns, dropping the oldest and moving firstIndex_ with them.
    while (static_cast<int>(columnsHeld_.size()) > columns_) {
        columnsHeld_.pop_front();
        ++firstIndex_;
    }
    HistoryColumn& c = columnsHeld_[static_cast<std::size_t>(index - firstIndex_)];
    // last is 0 only in a column not yet touched, so first is set once.
    if (c.last == 0) c.first = s.hostSecond;
    c.last = s.hostSecond;
    if (s.Has(kFlagSimulateMode)) {
        c.simulated = true;
        return;
    }
    // A higher band is worse, and -1 for Unknown never outranks a real band.
    c.band = static_cast<int8_t>(std::max<int>(c.band, BandOf(s.lock)));
    if (s.HasEbNo()) {
        if (!c.hasEbNo) {
            c.ebMin = c.ebMax = s.ebNoCentiDb;
            c.ebFirstSecond = s.hostSecond;
        }
        c.hasEbNo = true;
        c.ebMin = std::min(c.ebMin, s.ebNoCentiDb);
        c.ebMax = std::max(c.ebMax, s.ebNoCentiDb);
        c.ebLast = s.ebNoCentiDb;
        c.ebLastSecond = s.hostSecond;
    }
    // Only a counted interval with bits has a rate; a zero-error one only sets berZero, since
    // log10 of zero has no value.
    if (s.Has(kFlagBertActive) && s.Has(kFlagCounted) && s.bits > 0) {
        if (!c.berZero && !c.hasBer) c.berFirstSecond = s.hostSecond;
        c.berLastSecond = s.hostSecond;
        if (s.errors == 0) {
            c.berZero = true;
        } else {
            // e.g. 3 errors over 1,000,000 bits gives about -5.52.
            const auto decade = static_cast<float>(std::log10(static_cast<double>(s.errors) / s.bits));
            if (!c.hasBer) c.berMin = c.berMax = decade;
            c.hasBer = true;
            c.berMin = std::min(c.berMin, decade);
            c.berMax = std::max(c.berMax, decade);
            c.berLast = decade;
        }
    }
}

}  // namespace linkhistory
