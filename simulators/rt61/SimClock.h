#pragma once
// Simulated time. Normally it follows the machine's clocks; with a step set, it moves
// only by that step at every library call, so tests advance it without waiting.
#include <chrono>

namespace rt61sim {

class SimClock {
public:
    // Starts the simulated time at 0 (done by every open call).
    void Reset(double stepMs);
    // Called once per library call.
    void Tick();
    // Seconds since the last Reset.
    double Now() const;
    // The local time of day as seconds of the year, 1 January being day 1.
    double SecondsOfYear() const;

private:
    double stepSeconds_ = 0.0;
    double stepped_ = 0.0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::system_clock::time_point wallStart_ = std::chrono::system_clock::now();
};

// Seconds of the year of a wall-clock time point, in local time.
double SecondsOfYear(std::chrono::system_clock::time_point when);

}  // namespace rt61sim
