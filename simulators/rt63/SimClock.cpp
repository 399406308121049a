/*
 * Provides the simulator's millisecond clock, which either follows steady_clock from a start point
 * or, with a positive step, moves only by tick. offsetMs_ carries the reading across configure so
 * the clock never runs back, and secondsOfYear gives local wall time that, when stepped, is the
 * starting wall time plus the stepped milliseconds.
 */
#include "SimClock.h"

#include <ctime>

namespace rt63sim {

// tm_yday counts from 0, so the +1 makes 1 January day 1: 2 January 00:00:01.250 gives 2*86400 +
// 1.25 = 172801.25. Nanoseconds are cut to whole milliseconds.
double localSecondsOfYearNow()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    const time_t seconds = ts.tv_sec;
    ::localtime_r(&seconds, &local);
    return (local.tm_yday + 1) * 86400.0 + local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
           static_cast<double>(ts.tv_nsec / 1000000) / 1000.0;
}

SimClock::SimClock() : start_(std::chrono::steady_clock::now()), yearSecondsAtStart_(localSecondsOfYearNow()) {}

void SimClock::configure(int64_t stepMs)
{
    // Read before start_ and stepped_ are reset, since now() depends on them.
    offsetMs_ = now();
    start_ = std::chrono::steady_clock::now();
    stepped_ = 0;
    stepMs_ = stepMs;
    yearSecondsAtStart_ = localSecondsOfYearNow();
}

int64_t SimClock::tick()
{
    // In real-time mode stepMs_ is 0, so this only reads the time.
    stepped_ += stepMs_;
    return now();
}

int64_t SimClock::now() const
{
    if (stepMs_ > 0)
        return offsetMs_ + stepped_;
    return offsetMs_ + std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

double SimClock::secondsOfYear() const
{
    if (stepMs_ > 0)
        return yearSecondsAtStart_ + static_cast<double>(stepped_) / 1000.0;
    return localSecondsOfYearNow();
}

}  // namespace rt63sim
