/*
 * Covers the date arithmetic behind seconds-of-year, the clock class that clamps its time, elapsed
 * time from a counter, the named mutex that guards a clock read, timer-resolution bookkeeping and
 * the timer thread. Tests against the live local time allow a few seconds of slack instead of
 * expecting exact values.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "inhouse/QelTimersUnit.h"
#include "platform/Clock.h"
#include "platform/NamedMutex.h"

namespace {

using inhouse::CounterElapsedSeconds;
using inhouse::kMaxSecondsOfYear;
using inhouse::SecondsOfYearAt;

// Out-of-range parts are absorbed rather than rejected. A month outside 1..12 adds no days before
// it, so month 13, day 5 gives 5. A day past the month's end counts as day 1, so 2025-04-31 gives
// 90 + 1 = 91 and 2025-02-29 gives 31 + 1 = 32.
TEST(DayOfYearTest, Table) {
    struct Row {
        int year, month, day, expected;
    } rows[] = {
        {2025, 1, 1, 1},     {2025, 2, 28, 59},   {2025, 3, 1, 60},  {2024, 3, 1, 61},
        {2024, 12, 31, 366}, {2025, 12, 31, 365}, {1900, 3, 1, 61},  {2100, 12, 31, 366},  // every 4th year leaps
        {2025, 13, 5, 5},    {2025, 4, 31, 91},   {2025, 2, 29, 32}, {2024, 2, 29, 60},
        {2025, 6, 31, 152},  {2025, 7, 31, 212},  {2025, 0, 10, 10},
    };
    for (const auto& r : rows)
        EXPECT_EQ(DayOfYear(r.year, r.month, r.day), r.expected) << r.year << "-" << r.month << "-" << r.day;
}

TEST(SecondsOfYearTest, Bounds) {
    // Seconds count from day 1 rather than day 0: midnight on 1 January is 1 × 86400, and 31
    // December 2024 is 366 × 86400 = 31622400.
    EXPECT_DOUBLE_EQ(SecondsOfYearAt(2025, 1, 1, 0, 0, 0, 0), 86400.0);
    EXPECT_DOUBLE_EQ(SecondsOfYearAt(2024, 12, 31, 0, 0, 0, 0), 31622400.0);
    EXPECT_NEAR(SecondsOfYearAt(2024, 12, 31, 23, 59, 59, 999), 31708799.999, 1e-6);
    // Hour 24 goes past the last millisecond of the year, so the result is 0.
    EXPECT_EQ(SecondsOfYearAt(2024, 12, 31, 24, 0, 0, 1), 0.0);  // beyond the bound
    double now = SecondsOfYearNow();
    EXPECT_GE(now, 86400.0);
    EXPECT_LE(now, kMaxSecondsOfYear);
}

TEST(CtimerclassTest, SetTimeClampsAndFlags) {
    Ctimerclass clock;
    clock.SetTime(1000);
    EXPECT_EQ(clock.valid, 1);
    // A negative time is stored as 0 and flagged invalid, with the earlier time kept in
    // previousTime. A time above kMaxSecondsOfYear is stored as that maximum and also flagged
    // invalid, while the maximum itself is valid.
    clock.SetTime(-5);
    EXPECT_EQ(clock.time, 0);
    EXPECT_EQ(clock.previousTime, 1000);
    EXPECT_EQ(clock.valid, 0);
    clock.SetTime(40000000);
    EXPECT_EQ(clock.time, kMaxSecondsOfYear);
    EXPECT_EQ(clock.valid, 0);
    clock.SetTime(kMaxSecondsOfYear);
    EXPECT_EQ(clock.valid, 1);
}

TEST(CtimerclassTest, ElapsedIsTheDistanceEitherWay) {
    // Elapsed time is the distance between the two counts times the period, in either order: |1500
    // - 1000| × 0.001 = 0.5 s.
    EXPECT_DOUBLE_EQ(CounterElapsedSeconds(1500, 1000, 0.001), 0.5);
    EXPECT_DOUBLE_EQ(CounterElapsedSeconds(500, 1000, 0.001), 0.5);

    // Static so that the lambda, which captures nothing, can read it.
    static int64_t fakeCounter = 0;
    Ctimerclass clock;
    clock.counterSource = [] { return fakeCounter; };
    fakeCounter = 5'000'000'000;
    clock.Restart();
    clock.baseTime = 1000;
    // Because elapsed time is a distance, a counter 2 s behind the restart point still moves the
    // clock forward, from base 1000 to 1002.
    fakeCounter -= 2 * platform::CounterFrequency();  // counter went backwards by 2 s
    EXPECT_NEAR(clock.Now(), 1002.0, 1e-9);
}

TEST(CtimerclassTest, FollowsTheLocalTimeAndAdvances) {
    Ctimerclass clock;
    double a = clock.Now();
    EXPECT_NEAR(a, SecondsOfYearNow(), 5.0);
    double b = clock.Now();
    EXPECT_GE(b, a);
    // Mutex names share a prefix, contain no space, and differ between two clocks.
    EXPECT_EQ(clock.MutexName().rfind("TIMERCLASS_GETTIME_MUTEX_", 0), 0u);
    EXPECT_EQ(clock.MutexName().find(' '), std::string::npos);
    Ctimerclass other;
    EXPECT_NE(clock.MutexName(), other.MutexName());
}

TEST(CtimerclassTest, BusyMutexGivesMinusOne) {
    Ctimerclass clock;
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        // Holds the clock's named mutex from another thread. The main thread waits for held before
        // reading, so Now is sure to find the mutex taken and return -1.
        platform::NamedMutex same(clock.MutexName());
        ASSERT_TRUE(same.Wait(1000));
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        same.Release();
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(clock.Now(), -1.0);
    release = true;
    holder.join();
    EXPECT_GT(clock.Now(), 0.0);
}

TEST(TimerResolutionTest, RequestsAreBalanced) {
    const int before = platform::TimerResolutionRequests();
    {
        Ctimerclass clock;
        // A clock counts for two resolution requests and a timer thread for one; leaving the scope
        // releases all three.
        EXPECT_EQ(platform::TimerResolutionRequests(), before + 2);
        bormulttimerclass thread;
        EXPECT_EQ(platform::TimerResolutionRequests(), before + 3);
    }
    EXPECT_EQ(platform::TimerResolutionRequests(), before);
}

TEST(BormulttimerclassTest, RunsAndStopsPromptly) {
    bormulttimerclass timer;
    EXPECT_NEAR(timer.creationTime, SecondsOfYearNow(), 5.0);
    double a = timer.Now();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    double b = timer.Now();
    EXPECT_GT(b, a);
    EXPECT_GE(a, timer.creationTime);
    EXPECT_FALSE(timer.Terminated());
    timer.Terminate();
    EXPECT_TRUE(timer.Terminated());
}

TEST(BormulttimerclassTest, SuspendedThreadStartsOnRequestAndAnyThreadReadsIt) {
    // Created suspended, the thread runs only after Start. Four threads then read it at once and
    // count any value that is negative or smaller than the one before.
    bormulttimerclass timer(true);
    timer.Start();
    std::vector<std::thread> readers;
    std::atomic<int> bad{0};
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            double last = 0;
            for (int k = 0; k < 1000; ++k) {
                double t = timer.Now();
                if (t < last || t < 0) ++bad;
                last = t;
            }
        });
    for (auto& t : readers) t.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
