#pragma once
// Time-of-year clocks: seconds from the start of the current local year, 1 January
// being day 1 (so day 1 starts at 86,400 s); valid 0 .. 31,708,800 (367 days).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {
class NamedMutex;
}

namespace inhouse {
inline constexpr double kMaxSecondsOfYear = 31708800.0;
}  // namespace inhouse

// Day number of a date, 1 for 1 January.  Every fourth year is a leap year (no
// century rule); a month above 12 counts as January, a day past the month's end as 1.
int DayOfYear(int year, int month, int day);

// Seconds of year of the local time now; 0 when outside the valid range.
double SecondsOfYearNow();

namespace inhouse {

// The same rule as SecondsOfYearNow for a given local date and time (month 1-12).
double SecondsOfYearAt(int year, int month, int day, int hour, int minute, int second, int millisecond);

// |counterNow - counterAtRestart| x secondsPerTick: a counter read below the restart
// value still gives the (positive) distance.
double CounterElapsedSeconds(int64_t counterNow, double counterAtRestart, double secondsPerTick);

}  // namespace inhouse

// Snapshot of the time of year at construction.
class Ctimeclass {
public:
    Ctimeclass();
    ~Ctimeclass();
    Ctimeclass(const Ctimeclass&) = delete;
    Ctimeclass& operator=(const Ctimeclass&) = delete;

    double time = 0;
    double previousTime = 0;
    uint8_t valid = 0;
    int32_t year = 0;          // UTC calendar year
    int32_t dayOfYear = 0;     // from the split time, 1-based
    int32_t month = 0;         // UTC, 0-based
    int32_t week = 0;          // UTC day of year / 7
    int32_t utcDayOfYear = 0;  // 0-based
    int32_t weekday = 0;       // 0 = Sunday
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t wholeSeconds = 0;
    int32_t milliseconds = 0;
};

// Set from the local time at restart, then advanced by the monotonic counter; readings
// are serialised by a named mutex with a 30 ms limit.
class Ctimerclass : public Ctimeclass {
public:
    Ctimerclass();
    ~Ctimerclass();

    void Restart();
    double Elapsed();
    double Now();  // -1 when the mutex could not be had within 30 ms
    // Clamps to 0 .. 31,708,800 (clearing valid when it had to); previous time keeps the old.
    void SetTime(double secondsOfYear);

    double reserved1 = 0;
    double reserved2 = 0;
    double startTime = 0;
    double step = 0.001;
    double reserved3 = 0;
    double baseTime = 0;
    double secondsPerTick = 0;
    double counterAtRestart = 0;
    // Replaceable so the clock's arithmetic can be checked without waiting.
    int64_t (*counterSource)() = nullptr;
    const std::string& MutexName() const;

private:
    std::unique_ptr<platform::NamedMutex> mutex_;
};

// Thread that carries a lock-free clock and holds the 1 ms timer resolution while it lives.
class bormulttimerclass {
public:
    explicit bormulttimerclass(bool createSuspended = false);
    ~bormulttimerclass();
    bormulttimerclass(const bormulttimerclass&) = delete;
    bormulttimerclass& operator=(const bormulttimerclass&) = delete;

    void Start();  // runs a thread created suspended; no effect otherwise
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    double Now() const;  // never -1

    double secondsPerTick = 0;
    double baseTime = 0;
    double counterAtRestart = 0;
    double creationTime = 0;

private:
    void Execute();
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::mutex waitMutex_;
    std::condition_variable wake_;
};
