#include "linkhistory/ChannelRecorder.h"

#include <cmath>

namespace linkhistory {

namespace {

// Lower is worse; a second with any unlocked reading is shown unlocked.
int LockRank(LockState state)
{
    switch (state) {
    case LockState::Unknown: return 5;
    case LockState::Locked: return 4;
    case LockState::LockedMarginal: return 3;
    case LockState::Searching: return 2;
    default: return 1;
    }
}

uint64_t Count(double value)
{
    if (!std::isfinite(value) || value <= 0.0) return 0;
    if (value >= 1.8e19) return UINT64_C(18000000000000000000);
    return static_cast<uint64_t>(value);  // fraction dropped, as the panels do
}

constexpr uint8_t kHeldFlags = kFlagSignalAboveThreshold | kFlagQualityAboveThreshold | kFlagPatternSync;

}  // namespace

void ChannelRecorder::Take(const Reading& reading, int64_t hostMs)
{
    const int64_t wholeSecond = hostMs < 0 ? 0 : hostMs / 1000;
    const auto second = static_cast<uint32_t>(wholeSecond > UINT32_MAX ? UINT32_MAX : wholeSecond);
    // The second in progress closes with the counters read during it, before this
    // reading's counters belong to the next.
    if (pending_ && second > sample_.hostSecond) Commit();
    if (reading.bertActive) {
        latestBits_ = Count(reading.bitsCounted);
        latestErrors_ = Count(reading.errorCount);
    }
    // A second already committed (a second caller, a clock stepped back) only fed the
    // counters above.
    if (!pending_ && anyCommitted_ && second <= lastSecond_) return;

    if (!pending_) {
        pending_ = true;
        sample_ = HistorySample{};
        sample_.hostSecond = second;
        sample_.flags = reading.flags & kHeldFlags;
        PackIrigTime(reading.irigSecondsOfYear, sample_.irigSecond, sample_.irigMillisecond);
    } else {
        sample_.flags = static_cast<uint8_t>((sample_.flags & ~kHeldFlags) | (sample_.flags & reading.flags & kHeldFlags));
        if (!sample_.HasIrigTime())
            PackIrigTime(reading.irigSecondsOfYear, sample_.irigSecond, sample_.irigMillisecond);
    }
    if (LockRank(reading.lock) <= LockRank(sample_.lock)) sample_.lock = reading.lock;
    if (std::isfinite(reading.ebNoDb)) sample_.ebNoCentiDb = PackEbNo(reading.ebNoDb);
    if (std::isfinite(reading.agcVolts)) sample_.agcMillivolts = PackAgc(reading.agcVolts);
    if (reading.bertActive) sample_.flags |= kFlagBertActive;
}

void ChannelRecorder::Flush()
{
    if (pending_) Commit();
}

void ChannelRecorder::Commit()
{
    pending_ = false;
    if (sample_.Has(kFlagBertActive)) {
        uint64_t bits = latestBits_, errors = latestErrors_;
        // First sight of a run, or the card's counters went back: a new run starts here
        // and the counters are all its own.
        if (counted_ && bits >= lastBits_ && errors >= lastErrors_) {
            bits -= lastBits_;
            errors -= lastErrors_;
        } else {
            sample_.flags |= kFlagBertRestart;
        }
        lastBits_ = latestBits_;
        lastErrors_ = latestErrors_;
        counted_ = true;
        if (bits > UINT32_MAX) {
            // Only after a long gap between readings; the ratio is what the chart needs.
            errors = static_cast<uint64_t>(std::llround(static_cast<double>(errors) * UINT32_MAX / static_cast<double>(bits)));
            bits = UINT32_MAX;
            sample_.flags |= kFlagCountsScaled;
        }
        if (errors > bits) errors = bits;
        sample_.bits = static_cast<uint32_t>(bits);
        sample_.errors = static_cast<uint32_t>(errors);
    } else {
        // With the test off the counters mean nothing; the next run starts afresh.
        counted_ = false;
    }
    ring_.Push(sample_);
    anyCommitted_ = true;
    lastSecond_ = sample_.hostSecond;
    if (sink_) sink_(sample_);
}

}  // namespace linkhistory
