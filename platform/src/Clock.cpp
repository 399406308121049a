/*
 * Wraps the POSIX clocks: a monotonic nanosecond counter, local wall time split into fields, a
 * sleep that survives signals, and a count of timer-resolution requests that only counts and
 * changes no system setting.
 */
#include "Clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace platform {

namespace {
std::atomic<int> g_timerResolutionRequests{0};
}

int64_t CounterNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Nanoseconds from an unspecified start, which is why CounterFrequency is 1e9; for example, 2
    // s and 5 ns give 2000000005.
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t CounterFrequency() { return 1000000000LL; }

LocalTime LocalTimeNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm parts{};
    time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &parts);
    LocalTime t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    // A leap second shows as :60; the callers' day arithmetic expects 0..59.
    t.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
    t.millisecond = int(ts.tv_nsec / 1000000);
    return t;
}

void RequestTimerResolution() { g_timerResolutionRequests.fetch_add(1); }

void ReleaseTimerResolution() {
    // An unmatched release must not drive the count negative.
    int n = g_timerResolutionRequests.load();
    // On failure, compare_exchange_weak reloads n, so the loop retries until it lowers a positive
    // count or sees zero.
    while (n > 0 && !g_timerResolutionRequests.compare_exchange_weak(n, n - 1)) {
    }
}

int TimerResolutionRequests() { return g_timerResolutionRequests.load(); }

void SleepMilliseconds(unsigned ms) {
    timespec left{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // nanosleep writes the time still left back into `left`, so after a signal the sleep resumes
    // with the remainder instead of restarting the full wait.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace platform
