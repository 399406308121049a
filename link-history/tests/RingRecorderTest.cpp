// The ring, the one-sample-per-second recorder, BER from the card's counters and the
// program-wide book of channel histories.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "linkhistory/BerMath.h"
#include "linkhistory/ChannelHistory.h"

using namespace linkhistory;

namespace {

constexpr int64_t kT0 = 1'700'000'000'000;  // host ms at a whole second

HistorySample At(uint32_t second) {
    HistorySample s;
    s.hostSecond = second;
    return s;
}

Reading Locked(double ebNo = 15.0) {
    Reading r;
    r.lock = LockState::Locked;
    r.flags = kFlagSignalAboveThreshold | kFlagQualityAboveThreshold;
    r.ebNoDb = ebNo;
    return r;
}

std::vector<uint32_t> Seconds(const HistoryRing& ring) {
    std::vector<uint32_t> out;
    for (std::size_t i = 0; i < ring.Size(); ++i) out.push_back(ring.At(i).hostSecond);
    return out;
}

}  // namespace

TEST(HistoryRing, KeepsTheNewestCapacitySamplesInOrderAfterWrapping) {
    HistoryRing ring(5);
    EXPECT_TRUE(ring.Empty());
    for (uint32_t s = 1; s <= 12; ++s) ring.Push(At(s));
    EXPECT_EQ(ring.Size(), 5u);
    EXPECT_EQ(Seconds(ring), (std::vector<uint32_t>{8, 9, 10, 11, 12}));
    EXPECT_EQ(ring.Newest().hostSecond, 12u);
    EXPECT_EQ(ring.Revision(), 12u);
    EXPECT_EQ(ring.LowerBound(0), 0u);
    EXPECT_EQ(ring.LowerBound(10), 2u);
    EXPECT_EQ(ring.LowerBound(13), 5u);
}

TEST(HistoryRing, ADayPerChannelFitsInTwoMegabytes) {
    HistoryRing day;
    EXPECT_EQ(day.Capacity(), 86400u);
    EXPECT_EQ(day.MemoryAtCapacity(), 86400u * 24u);
    // Filling past the capacity never grows the storage beyond it.
    for (uint32_t s = 0; s < 86400 + 100; ++s) day.Push(At(s));
    EXPECT_EQ(day.Size(), 86400u);
    EXPECT_EQ(day.At(0).hostSecond, 100u);
}

TEST(HistorySample, PackingClampsAndMarksMissingValues) {
    EXPECT_EQ(PackEbNo(12.345), 1235);
    EXPECT_EQ(PackEbNo(-1000.0), kNoLevel + 1);  // never the sentinel
    EXPECT_EQ(PackEbNo(1000.0), 32767);
    EXPECT_EQ(PackEbNo(NAN), kNoLevel);
    EXPECT_EQ(PackAgc(1.2504), 1250);
    uint32_t second = 0;
    uint16_t ms = 0;
    EXPECT_TRUE(PackIrigTime(86400.0 + 3723.4567, second, ms));
    EXPECT_EQ(second, 90123u);
    EXPECT_EQ(ms, 457u);
    EXPECT_TRUE(PackIrigTime(86400.9996, second, ms));  // rounds into the next second
    EXPECT_EQ(second, 86401u);
    EXPECT_EQ(ms, 0u);
    for (double bad : {-1.0, 31708800.5, double(INFINITY), double(NAN)}) {
        EXPECT_FALSE(PackIrigTime(bad, second, ms)) << bad;
        EXPECT_EQ(second, kNoIrigTime);
    }
}

TEST(ChannelRecorder, KeepsOneSamplePerSecondFromTheRefreshReadings) {
    HistoryRing ring(100);
    ChannelRecorder recorder(ring);
    // 10 readings a second for 3.5 s; in second 1 the loop drops once and the quality
    // flag falls for one reading.
    for (int i = 0; i < 35; ++i) {
        Reading r = Locked(10.0 + i);
        r.irigSecondsOfYear = 100000.0 + i * 0.1;
        if (i == 14) r.lock = LockState::Searching;
        if (i == 16) r.flags = kFlagSignalAboveThreshold;
        recorder.Take(r, kT0 + i * 100);
    }
    ASSERT_EQ(ring.Size(), 3u);  // second 3 is still in progress
    const uint32_t s0 = static_cast<uint32_t>(kT0 / 1000);
    EXPECT_EQ(Seconds(ring), (std::vector<uint32_t>{s0, s0 + 1, s0 + 2}));
    EXPECT_EQ(ring.At(0).lock, LockState::Locked);
    EXPECT_EQ(ring.At(1).lock, LockState::Searching);          // the worst state of the second
    EXPECT_FALSE(ring.At(1).Has(kFlagQualityAboveThreshold));  // held only if held throughout
    EXPECT_TRUE(ring.At(1).Has(kFlagSignalAboveThreshold));
    EXPECT_DOUBLE_EQ(ring.At(1).EbNoDb(), 29.0);  // the last reading of the second
    EXPECT_EQ(ring.At(1).irigSecond, 100001u);    // the first reading of the second
    EXPECT_EQ(ring.At(1).irigMillisecond, 0u);
    EXPECT_FALSE(ring.At(2).HasAgc());
    recorder.Flush();
    EXPECT_EQ(ring.Size(), 4u);
    recorder.Flush();
    EXPECT_EQ(ring.Size(), 4u);
}

TEST(ChannelRecorder, ASecondAlreadyRecordedIsNeverRecordedAgain) {
    HistoryRing ring(100);
    ChannelRecorder recorder(ring);
    recorder.Take(Locked(), kT0 + 200);
    recorder.Flush();  // committed early, then more readings of the same second
    recorder.Take(Locked(), kT0 + 700);
    recorder.Take(Locked(), kT0 + 900);
    recorder.Take(Locked(), kT0 - 5000);  // clock stepped back
    recorder.Take(Locked(), kT0 + 1100);
    recorder.Flush();
    const uint32_t s0 = static_cast<uint32_t>(kT0 / 1000);
    EXPECT_EQ(Seconds(ring), (std::vector<uint32_t>{s0, s0 + 1}));
}

TEST(HistoryBook, AReopenedCardWindowFeedsTheSameHistoryWithoutDuplicates) {
    HistoryBook book(1000);
    ChannelHistory& first = book.Channel(1, 0);
    EXPECT_EQ(&book.Channel(1, 0), &first);
    EXPECT_NE(&book.Channel(1, 1), &first);
    EXPECT_EQ(book.Find(3, 0), nullptr);

    // The first window refreshes for 5 s and is closed in the middle of second 5; the
    // reopened window refreshes in that same second and on, and for one pass both do.
    for (int i = 0; i <= 55; ++i) book.Channel(1, 0).Take(Locked(), kT0 + i * 100);
    for (int i = 53; i <= 80; ++i) {
        book.Channel(1, 0).Take(Locked(), kT0 + i * 100);
        if (i == 53) book.Channel(1, 0).Take(Locked(), kT0 + i * 100 + 10);
    }
    book.FlushAll();
    const HistoryRing& ring = book.Find(1, 0)->Ring();
    ASSERT_EQ(ring.Size(), 9u);
    for (std::size_t i = 1; i < ring.Size(); ++i) EXPECT_EQ(ring.At(i).hostSecond, ring.At(i - 1).hostSecond + 1) << i;
    EXPECT_TRUE(book.Channel(1, 1).Ring().Empty());
}

// The card's running counters, one reading per second, against the per-interval counts
// and rates the history must show: an interval is the growth since the previous count,
// and a run's first count (test switched on, counters gone back, after a gap or a
// simulated stretch) only starts the next interval.
TEST(BerFromCounters, IntervalAndCumulativeRatesFollowTheCardsCounters) {
    enum Kind { Off, Read, NotRead, Simulated };
    struct Step {
        Kind kind;
        uint32_t gapSeconds;  // seconds without a reading before this one
        double bits, errors;  // the card's counters
        bool counted;
        uint32_t wantBits, wantErrors;
        bool restart;
        double interval, cumulative;  // -1: none
    };
    const std::vector<Step> steps = {
        {Off, 0, 0, 0, false, 0, 0, false, -1, -1},
        {Read, 0, 1e6, 0, false, 0, 0, true, -1, -1},  // first count: the start only
        {Read, 0, 2e6, 10, true, 1000000, 10, false, 1e-5, 1e-5},
        {Read, 0, 3e6, 40, true, 1000000, 30, false, 3e-5, 2e-5},
        {NotRead, 0, 3e6, 40, false, 0, 0, false, 3e-5, 2e-5},           // no count: the last interval's rate
        {Read, 0, 5e6, 40, true, 2000000, 0, false, 0.0, 1e-5},          // over the bits since the last count
        {Read, 0, 5e5, 5, false, 0, 0, true, -1, -1},                    // a new test: counters went back
        {Read, 0, 1.5e6, 2, false, 0, 0, true, -1, -1},                  // errors went back: restart too
        {Read, 0, 2.5e6 + 0.7, 2.9, true, 1000000, 0, false, 0.0, 0.0},  // fractions dropped
        {Simulated, 0, 0, 0, false, 0, 0, false, -1, -1},
        {Read, 0, 3.5e6, 3, false, 0, 0, true, -1, -1},  // after a simulated stretch
        {Read, 0, 4.5e6, 4, true, 1000000, 1, false, 1e-6, 1e-6},
        {Read, kMaxGapSeconds, 9.5e6, 9, false, 0, 0, true, -1, -1},  // after a gap in the record
        {Read, 0, 1.05e7, 10, true, 1000000, 1, false, 1e-6, 1e-6},
        {Off, 0, 2.5e6, 2, false, 0, 0, false, -1, -1},  // test off ends the run
        {Read, 0, 1e6, 1, false, 0, 0, true, -1, -1},
    };
    HistoryRing ring(100);
    ChannelRecorder recorder(ring);
    int64_t ms = kT0;
    for (const Step& step : steps) {
        ms += 1000LL * step.gapSeconds;
        Reading r = Locked();
        r.bertActive = step.kind == Read || step.kind == NotRead;
        r.countsRead = step.kind == Read;
        r.simulateMode = step.kind == Simulated;
        r.bitsCounted = step.bits;
        r.errorCount = step.errors;
        recorder.Take(r, ms);
        ms += 1000;
    }
    recorder.Flush();
    ASSERT_EQ(ring.Size(), steps.size());
    BerAccumulator ber;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const HistorySample& s = ring.At(i);
        const BerPoint p = ber.Add(s);
        EXPECT_EQ(s.Has(kFlagCounted), steps[i].counted) << "step " << i;
        EXPECT_EQ(s.bits, steps[i].wantBits) << "step " << i;
        EXPECT_EQ(s.errors, steps[i].wantErrors) << "step " << i;
        EXPECT_EQ(s.Has(kFlagBertRestart), steps[i].restart) << "step " << i;
        EXPECT_EQ(s.Has(kFlagSimulateMode), steps[i].kind == Simulated) << "step " << i;
        EXPECT_EQ(p.interval.has_value(), steps[i].interval >= 0) << "step " << i;
        if (p.interval) {
            EXPECT_NEAR(*p.interval, steps[i].interval, 1e-12) << "step " << i;
        }
        EXPECT_EQ(p.cumulative.has_value(), steps[i].cumulative >= 0) << "step " << i;
        if (p.cumulative) {
            EXPECT_NEAR(*p.cumulative, steps[i].cumulative, 1e-12) << "step " << i;
        }
    }
}

// A second with a simulate-mode reading keeps none of the values read in it.
TEST(ChannelRecorder, ASimulatedSecondKeepsOnlyItsMark) {
    HistoryRing ring(10);
    ChannelRecorder recorder(ring);
    Reading simulated;
    simulated.simulateMode = true;
    simulated.lock = LockState::Locked;  // whatever an adapter put there, it is not kept
    simulated.ebNoDb = 25.0;
    recorder.Take(Locked(12.0), kT0);
    recorder.Take(simulated, kT0 + 500);
    recorder.Take(Locked(13.0), kT0 + 900);
    recorder.Take(simulated, kT0 + 1000);
    recorder.Flush();
    ASSERT_EQ(ring.Size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const HistorySample& s = ring.At(i);
        EXPECT_EQ(s.flags, kFlagSimulateMode) << i;
        EXPECT_EQ(s.lock, LockState::Unknown) << i;
        EXPECT_FALSE(s.HasEbNo()) << i;
        EXPECT_FALSE(s.HasIrigTime()) << i;
    }
}

TEST(BerFromCounters, AnIntervalBeyondThirtyTwoBitsKeepsItsRate) {
    HistoryRing ring(10);
    ChannelRecorder recorder(ring);
    Reading r = Locked();
    r.bertActive = true;
    r.countsRead = true;
    recorder.Take(r, kT0);
    r.bitsCounted = 1e10;  // readings resumed after a long gap at 45 Mb/s
    r.errorCount = 1e5;
    recorder.Take(r, kT0 + 1000);
    recorder.Flush();
    const HistorySample& s = ring.Newest();
    EXPECT_TRUE(s.Has(kFlagCountsScaled));
    EXPECT_EQ(s.bits, UINT32_MAX);
    EXPECT_NEAR(static_cast<double>(s.errors) / s.bits, 1e-5, 1e-9);
}
