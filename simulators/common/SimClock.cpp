/*
 * Keeps a simulator's time in real or stepped mode. Configure folds the elapsed time into offset_,
 * so NowMs never goes back. Elapsed returns stepped_ when a step is set, otherwise the
 * steady-clock interval since start_.
 */
#include "sim/SimClock.h"

#include <cmath>
#include <ctime>

#include "platform/Text.h"

namespace simcommon {

SimClock::SimClock() : start_(std::chrono::steady_clock::now()), wallStart_(std::chrono::system_clock::now()) {}

void SimClock::Configure(double stepMs) {
    offset_ += Elapsed();
    start_ = std::chrono::steady_clock::now();
    wallStart_ = std::chrono::system_clock::now();
    stepped_ = {};
    // A non-positive, NaN or infinite stepMs gives a zero step, which means real time. For
    // example, 0.5 ms becomes 500000 ns.
    step_ = std::chrono::nanoseconds(
        stepMs > 0.0 && std::isfinite(stepMs) ? static_cast<long long>(std::llround(stepMs * 1e6)) : 0);
}

void SimClock::Tick() { stepped_ += step_; }

std::chrono::nanoseconds SimClock::Elapsed() const {
    if (step_.count() > 0) return stepped_;
    return std::chrono::steady_clock::now() - start_;
}

double SimClock::ElapsedMs() const { return static_cast<double>(Elapsed().count()) / 1e6; }

double SimClock::NowMs() const { return static_cast<double>((offset_ + Elapsed()).count()) / 1e6; }

double SimClock::SecondsOfYear() const {
    // Stepped IRIG time is wallStart_ plus the stepped time, so it advances only on Tick.
    if (step_.count() > 0)
        return simcommon::SecondsOfYear(wallStart_ +
                                        std::chrono::duration_cast<std::chrono::system_clock::duration>(stepped_));
    return simcommon::SecondsOfYear(std::chrono::system_clock::now());
}

double SecondsOfYear(std::chrono::system_clock::time_point when) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
    std::time_t whole = static_cast<std::time_t>(micros / 1000000);
    long fraction = static_cast<long>(micros % 1000000);
    // Division truncates toward zero, so -0.25 s gives whole 0 and fraction -250000. The fix-up
    // turns this into whole -1 and fraction 750000.
    if (fraction < 0) {
        fraction += 1000000;
        --whole;
    }
    std::tm local{};
    if (!localtime_r(&whole, &local)) return 0.0;
    // tm_yday counts from 0, so the +1 makes 1 January day 1.
    return platform::SecondsOfYear(local.tm_yday + 1, local.tm_hour, local.tm_min, local.tm_sec, fraction / 1e6);
}

}  // namespace simcommon
