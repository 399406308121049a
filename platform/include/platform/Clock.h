#pragma once
// Monotonic high-resolution counter and the local wall-clock time.
#include <cstdint>

namespace platform {

int64_t CounterNow();        // ticks of a monotonic counter
int64_t CounterFrequency();  // ticks per second (constant for the process)

struct LocalTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};
LocalTime LocalTimeNow();

// Stand-ins for the multimedia timer-resolution requests; counted, no effect on Linux.
void RequestTimerResolution();
void ReleaseTimerResolution();
int TimerResolutionRequests();

void SleepMilliseconds(unsigned ms);

}  // namespace platform
