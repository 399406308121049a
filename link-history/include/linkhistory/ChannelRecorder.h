#pragma once
// Turns a channel's refresh-rate readings into one sample per host second.
#include <cstdint>
#include <functional>
#include <limits>

#include "HistoryRing.h"

namespace linkhistory {

// What the console read for one channel at one refresh: one plain record whatever the
// card.  Values the card did not give, or that were not read yet, stay not-a-number.
struct Reading {
    LockState lock = LockState::Unknown;
    uint8_t flags = 0;  // kFlagSignalAboveThreshold, kFlagQualityAboveThreshold, kFlagPatternSync
    double ebNoDb = std::numeric_limits<double>::quiet_NaN();
    double agcVolts = std::numeric_limits<double>::quiet_NaN();
    bool bertActive = false;   // the test is on, so the counters below mean something
    bool countsRead = false;   // the counters below were read for this reading (not an older copy)
    double bitsCounted = 0.0;  // the card's running counters since its last restart
    double errorCount = 0.0;
    double irigSecondsOfYear = std::numeric_limits<double>::quiet_NaN();
    // The program's simulate mode: nothing above was read from a card.
    bool simulateMode = false;
};

// Seconds without a sample after which counts no longer join: the next count starts a run.
inline constexpr uint32_t kMaxGapSeconds = 5;

// One second's sample is built from every reading taken during that second: the worst
// lock state, the flags that held throughout, the last Eb/No and AGC, the IRIG time of
// the first reading, and, when the counters were read during it, their growth since the
// previous count.  A run's first count (the test just seen on, the counters gone back,
// after a gap or a simulated stretch) is only the start of the next interval, so no
// interval spans a restart or a gap.  A second with any simulate-mode reading keeps
// nothing but that mark.  The sample is committed when a reading of a later second
// arrives (or at Flush).  A reading of a second already committed only feeds the
// counters, so no second is ever recorded twice, whoever calls.  Used from one thread.
class ChannelRecorder {
public:
    using Sink = std::function<void(const HistorySample&)>;

    explicit ChannelRecorder(HistoryRing& ring) : ring_(ring) {}
    ChannelRecorder(const ChannelRecorder&) = delete;
    ChannelRecorder& operator=(const ChannelRecorder&) = delete;

    // hostMs: wall-clock milliseconds since 1970-01-01 UTC.
    void Take(const Reading& reading, int64_t hostMs);
    // Commits the second in progress (program end).
    void Flush();
    // Called with every committed sample (the automatic CSV).
    void SetSink(Sink sink) { sink_ = std::move(sink); }

private:
    void Commit();

    HistoryRing& ring_;
    Sink sink_;
    bool pending_ = false;
    HistorySample sample_{};
    bool counted_ = false;                        // a count of the current run was seen: the next one has an interval
    bool countPending_ = false;                   // a count arrived since the last commit
    bool runBroken_ = false;                      // a simulated stretch since the last count
    uint64_t lastBits_ = 0, lastErrors_ = 0;      // at the previous count
    uint64_t latestBits_ = 0, latestErrors_ = 0;  // newest count
    bool anyCommitted_ = false;
    uint32_t lastSecond_ = 0;
};

}  // namespace linkhistory
