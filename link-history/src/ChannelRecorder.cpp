#include "linkhistory/ChannelRecorder.h"

#include <cmath>

namespace linkhistory {

namespace {

// Lower is worse; a second with any unlocked reading is shown unlocked.
int LockRank(LockState state) {
    switch (state) {
    case LockState::Unknown: return 5;
    case LockState::Locked: return 4;
    case LockState::LockedMarginal: return 3;
    case LockState::Searching: return 2;
    default: return 1;
    }
}

uint64_t Count(double value) {
    if (!std::isfinite(value) || value <= 0.0) return 0;
    if (value >= 1.8e19) return UINT64_C(18000000000000000000);
    return static_cast<uint64_t>(value);  // fraction dropped, as the panels do
}

constexpr uint8_t kHeldFlags = kFlagSignalAboveThreshold | kFlagQualityAboveThreshold | kFlagPatternSync;

}  // namespace

void ChannelRecorder::Take(const Reading& reading, int64_t hostMs) {
    const int64_t wholeSecond = hostMs < 0 ? 0 : hostMs / 1000;
    const auto second = static_cast<uint32_t>(wholeSecond > UINT32_MAX ? UINT32_MAX : wholeSecond);
    // The second in progress closes with the counters read during it, before this
    // reading's counters belong to the next.
    if (pending_ && second > sample_.hostSecond) Commit();
    if (reading.simulateMode) {
        // Invented values end the run: counts from before and after never join.
        runBroken_ = true;
        countPending_ = false;
    } else if (reading.bertActive && reading.countsRead) {
        latestBits_ = Count(reading.bitsCounted);
        latestErrors_ = Count(reading.errorCount);
        countPending_ = true;
    }
    // A second already committed (a second caller, a clock stepped back) only fed the
    // counters above.
    if (!pending_ && anyCommitted_ && second <= lastSecond_) return;

    if (reading.simulateMode || (pending_ && sample_.Has(kFlagSimulateMode))) {
        pending_ = true;
        sample_ = HistorySample{};
        sample_.hostSecond = second;
        sample_.flags = kFlagSimulateMode;
        return;
    }
    if (!pending_) {
        pending_ = true;
        sample_ = HistorySample{};
        sample_.hostSecond = second;
        sample_.flags = reading.flags & kHeldFlags;
        PackIrigTime(reading.irigSecondsOfYear, sample_.irigSecond, sample_.irigMillisecond);
    } else {
        sample_.flags =
            static_cast<uint8_t>((sample_.flags & ~kHeldFlags) | (sample_.flags & reading.flags & kHeldFlags));
        if (!sample_.HasIrigTime())
            PackIrigTime(reading.irigSecondsOfYear, sample_.irigSecond, sample_.irigMillisecond);
    }
    if (LockRank(reading.lock) <= LockRank(sample_.lock)) sample_.lock = reading.lock;
    if (std::isfinite(reading.ebNoDb)) sample_.ebNoCentiDb = PackEbNo(reading.ebNoDb);
    if (std::isfinite(reading.agcVolts)) sample_.agcMillivolts = PackAgc(reading.agcVolts);
    if (reading.bertActive) sample_.flags |= kFlagBertActive;
}

void ChannelRecorder::Flush() {
    if (pending_) Commit();
}

void ChannelRecorder::Commit() {
    pending_ = false;
    const bool gap = anyCommitted_ && sample_.hostSecond > lastSecond_ + kMaxGapSeconds;
    if (gap || runBroken_ || !sample_.Has(kFlagBertActive) || sample_.Has(kFlagSimulateMode)) {
        // The counts before this no longer join the ones that follow.
        counted_ = false;
        runBroken_ = false;
    }
    if (sample_.Has(kFlagBertActive) && countPending_) {
        countPending_ = false;
        if (counted_ && latestBits_ >= lastBits_ && latestErrors_ >= lastErrors_) {
            uint64_t bits = latestBits_ - lastBits_, errors = latestErrors_ - lastErrors_;
            if (bits > UINT32_MAX) {
                // Only after a long wait between counts; the ratio is what the chart needs.
                errors = static_cast<uint64_t>(
                    std::llround(static_cast<double>(errors) * UINT32_MAX / static_cast<double>(bits)));
                bits = UINT32_MAX;
                sample_.flags |= kFlagCountsScaled;
            }
            if (errors > bits) errors = bits;
            sample_.bits = static_cast<uint32_t>(bits);
            sample_.errors = static_cast<uint32_t>(errors);
            sample_.flags |= kFlagCounted;
        } else {
            // First count of a run, the card's counters went back, or the run was broken:
            // this count only starts the next interval.
            sample_.flags |= kFlagBertRestart;
        }
        lastBits_ = latestBits_;
        lastErrors_ = latestErrors_;
        counted_ = true;
    } else if (!sample_.Has(kFlagBertActive)) {
        countPending_ = false;
    }
    ring_.Push(sample_);
    anyCommitted_ = true;
    lastSecond_ = sample_.hostSecond;
    if (sink_) sink_(sample_);
}

}  // namespace linkhistory
