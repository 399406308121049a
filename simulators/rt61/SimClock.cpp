/*
 * Keeps simulated time either as a counter that Tick moves by a fixed step, or as real time
 * elapsed since Reset. It also gives that time as seconds of the local year. In stepped mode the
 * year time is the wall clock captured at Reset plus the stepped seconds, so two readings one Tick
 * apart differ by exactly one step.
 */
#include "SimClock.h"

#include <ctime>

namespace rt61sim {

void SimClock::Reset(double stepMs)
{
    stepSeconds_ = stepMs / 1000.0;
    stepped_ = 0.0;
    start_ = std::chrono::steady_clock::now();
    wallStart_ = std::chrono::system_clock::now();
}

void SimClock::Tick()
{
    if (stepSeconds_ > 0.0)
        stepped_ += stepSeconds_;
}

double SimClock::Now() const
{
    if (stepSeconds_ > 0.0)
        return stepped_;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

double SimClock::SecondsOfYear() const
{
    if (stepSeconds_ > 0.0) {
        const auto offset = std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(stepped_));
        return rt61sim::SecondsOfYear(wallStart_ + offset);
    }
    return rt61sim::SecondsOfYear(std::chrono::system_clock::now());
}

double SecondsOfYear(std::chrono::system_clock::time_point when)
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
    std::time_t whole = static_cast<std::time_t>(micros / 1000000);
    long fraction = static_cast<long>(micros % 1000000);
    // Floors toward minus infinity for times before the epoch, so the fraction stays within
    // 0..999999.
    if (fraction < 0) {
        fraction += 1000000;
        --whole;
    }
    std::tm local{};
    if (!localtime_r(&whole, &local))
        return 0.0;
    // tm_yday counts from 0, so 1 January at 00:00:10 gives 86410.
    return (local.tm_yday + 1) * 86400.0 + local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
           fraction / 1e6;
}

}  // namespace rt61sim
