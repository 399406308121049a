/*
 * Checks tone playback with and without a recorder, and the clock helpers: the tick counter, local
 * time, and the count of timer-resolution requests.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Sound.h"

using namespace platform;

TEST(Sound, RecorderReceivesTonesAndPausesInOrderWithoutWaiting) {
    std::vector<std::pair<unsigned, unsigned>> heard;
    // While a recorder is set, tones and pauses go to it as (frequency, milliseconds) pairs, with
    // a pause arriving as frequency 0.
    SetToneRecorder([&](unsigned f, unsigned ms) { heard.emplace_back(f, ms); });
    const auto start = std::chrono::steady_clock::now();
    PlayTone(100, 50);
    PlayTone(250, 10);
    PauseMs(100000);  // would take minutes if it waited
    PlayTone(800, 60000);
    SetToneRecorder(nullptr);
    // Waiting for real would take 100000 + 60000 + 60 ms, over 160 s, so staying under 30 s shows
    // nothing waited.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    const std::vector<std::pair<unsigned, unsigned>> expected = {{100, 50}, {250, 10}, {0, 100000}, {800, 60000}};
    EXPECT_EQ(expected, heard);
}

TEST(Sound, WithoutRecorderAToneTakesAtLeastItsDurationEvenWithoutADevice) {
    const auto start = std::chrono::steady_clock::now();
    PlayTone(880, 40);
    PlayTone(1, 1);
    PauseMs(20);
    // 40 + 1 + 20 = 61 ms, each call counted in full even when no sound device exists.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(61));
}

TEST(Clock, CounterIsMonotonicAndLocalTimeIsPlausible) {
    const int64_t a = CounterNow();
    SleepMilliseconds(2);
    const int64_t b = CounterNow();
    EXPECT_GT(b, a);
    EXPECT_GE(b - a, CounterFrequency() / 1000);  // at least the 2 ms slept, in ticks

    const LocalTime t = LocalTimeNow();
    EXPECT_GE(t.year, 2020);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
    EXPECT_TRUE(t.day >= 1 && t.day <= 31);
    EXPECT_TRUE(t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59);
    EXPECT_TRUE(t.second >= 0 && t.second <= 59 && t.millisecond >= 0 && t.millisecond <= 999);
}

TEST(Clock, TimerResolutionRequestsAreCountedAndNeverNegative) {
    const int base = TimerResolutionRequests();
    RequestTimerResolution();
    RequestTimerResolution();
    EXPECT_EQ(base + 2, TimerResolutionRequests());
    ReleaseTimerResolution();
    ReleaseTimerResolution();
    EXPECT_EQ(base, TimerResolutionRequests());
    // base + 1 releases, one more than is held, to show the count stops at zero.
    for (int i = 0; i <= base; ++i) ReleaseTimerResolution();
    EXPECT_EQ(0, TimerResolutionRequests());
}
