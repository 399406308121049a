#pragma once
// The simulator's clock. Normally it follows real time; with a step set, every device
// call moves it forward by exactly that many milliseconds, so tests and demos replay
// identically on a loaded machine.
#include <chrono>
#include <cstdint>

namespace rt63sim {

class SimClock {
public:
    SimClock();
    // Keeps the clock monotonic across a change of mode.
    void configure(int64_t stepMs);
    // Called once per device call; answers the time that call sees.
    int64_t tick();
    int64_t now() const;
    // The IRIG time: local seconds of the year, 1 January being day 1.
    double secondsOfYear() const;

private:
    std::chrono::steady_clock::time_point start_;
    int64_t offsetMs_ = 0;
    int64_t stepMs_ = 0;
    int64_t stepped_ = 0;
    double yearSecondsAtStart_ = 0.0;
};

double localSecondsOfYearNow();

}  // namespace rt63sim
