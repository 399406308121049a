#pragma once
// A simulator's clock. Normally it follows the machine's steady clock; with a step set it
// moves only by that step at every Tick, so tests and demos replay identically on a
// loaded machine.
#include <chrono>

namespace simcommon {

class SimClock {
public:
    SimClock();
    // stepMs above 0: stepped time; otherwise real time. The time never goes back across a
    // change (a card keeps counting across a reopen); the IRIG time restarts from the wall clock.
    void Configure(double stepMs);
    // Called once per device call that sees the time.
    void Tick();
    double NowMs() const;
    // Since the last Configure; exact in stepped time, so a simulator that starts its time
    // at every open replays the same run after a reopen.
    double ElapsedMs() const;
    // The IRIG time: local seconds of the year, 1 January being day 1.
    double SecondsOfYear() const;

private:
    std::chrono::nanoseconds Elapsed() const;  // since the last Configure

    std::chrono::steady_clock::time_point start_;
    std::chrono::system_clock::time_point wallStart_;
    std::chrono::nanoseconds offset_{0};  // the time at the last Configure
    std::chrono::nanoseconds step_{0};
    std::chrono::nanoseconds stepped_{0};
};

// Local seconds of the year of a wall-clock time point.
double SecondsOfYear(std::chrono::system_clock::time_point when);

}  // namespace simcommon
