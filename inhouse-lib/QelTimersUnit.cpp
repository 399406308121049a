// Time-of-year clocks on the monotonic counter.
#include "inhouse/QelTimersUnit.h"

#include <cmath>
#include <ctime>

#include "inhouse/QelBorGenUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Clock.h"
#include "platform/NamedMutex.h"
#include "platform/Text.h"

namespace {

using inhouse::CounterElapsedSeconds;
using inhouse::kMaxSecondsOfYear;

}  // namespace

int DayOfYear(int year, int month, int day) {
    // These are the days before each month with February left out. February's length is added
    // below for later months, e.g. 15 March of a non-leap year gives 31 + 28 + 15 = 74.
    static constexpr int before[12] = {0, 31, 31, 62, 92, 123, 153, 184, 215, 245, 276, 306};
    const int february = (year % 4 == 0) ? 29 : 28;
    if (month > 12 || month < 1) month = 1;  // below 1 cannot index the table either
    int length = 31;
    if (month == 2)
        length = february;
    else if (month == 4 || month == 6 || month == 9 || month == 11)
        length = 30;
    // The day is checked against the month's real length, so 31 April becomes 1 April.
    if (day > length) day = 1;
    return before[month - 1] + (month > 2 ? february : 0) + day;
}

namespace inhouse {

double SecondsOfYearAt(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    // Milliseconds go in as a fraction of a second. A result outside 0 .. kMaxSecondsOfYear
    // becomes 0 rather than being clamped.
    double s = platform::SecondsOfYear(DayOfYear(year, month, day), hour, minute, second, millisecond * 0.001);
    return (s < 0 || s > kMaxSecondsOfYear) ? 0 : s;
}

double CounterElapsedSeconds(int64_t counterNow, double counterAtRestart, double secondsPerTick) {
    return std::fabs(static_cast<double>(counterNow) - counterAtRestart) * secondsPerTick;
}

}  // namespace inhouse

double SecondsOfYearNow() {
    platform::LocalTime t = platform::LocalTimeNow();
    return inhouse::SecondsOfYearAt(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
}

Ctimeclass::Ctimeclass() {
    platform::RequestTimerResolution();
    time = SecondsOfYearNow();
    int day = 0, h = 0, m = 0;
    double s = 0;
    // valid is 1 only when SplitSecondsOfYear succeeds.
    valid = SplitSecondsOfYear(time, day, h, m, s) ? 1 : 0;
    dayOfYear = day;
    hours = h;
    minutes = m;
    wholeSeconds = static_cast<int32_t>(std::floor(s));
    // The fraction is rounded to milliseconds: s = 12.3456 gives wholeSeconds 12 and milliseconds
    // lround(345.6) = 346.
    milliseconds = static_cast<int32_t>(std::lround((s - wholeSeconds) * 1000.0));
    previousTime = time;
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The calendar fields come from UTC, not local time, and stay 0 if gmtime_r fails.
    if (gmtime_r(&now, &utc)) {
        year = utc.tm_year + 1900;
        month = utc.tm_mon;
        utcDayOfYear = utc.tm_yday;
        weekday = utc.tm_wday;
        week = utc.tm_yday / 7;
    }
}

Ctimeclass::~Ctimeclass() { platform::ReleaseTimerResolution(); }

Ctimerclass::Ctimerclass() : counterSource(&platform::CounterNow) {
    platform::RequestTimerResolution();
    // The instance's address keeps the name unique per clock, as the log's clock needs.
    mutex_ = std::make_unique<platform::NamedMutex>(
        "TIMERCLASS_GETTIME_MUTEX_" +
        FormatFixedCompact(static_cast<double>(reinterpret_cast<std::uintptr_t>(this)), 12, 0));
    // The mutex must exist before Now, which returns -1 without it. Restart sets baseTime and the
    // counter origin first. A -1 from Now reaches SetTime as out of range, so it is stored as 0
    // with valid cleared.
    Restart();
    SetTime(Now());
    startTime = time;
}

Ctimerclass::~Ctimerclass() {
    mutex_.reset();
    platform::ReleaseTimerResolution();
}

const std::string& Ctimerclass::MutexName() const { return mutex_->Name(); }

void Ctimerclass::Restart() {
    int64_t frequency = platform::CounterFrequency();
    // A counter frequency of 0 gives 0 s per tick, so Elapsed stays 0 and Now stays at baseTime.
    secondsPerTick = frequency > 0 ? 1.0 / static_cast<double>(frequency) : 0.0;
    counterAtRestart = static_cast<double>(counterSource ? counterSource() : platform::CounterNow());
    baseTime = SecondsOfYearNow();
}

double Ctimerclass::Elapsed() {
    int64_t counter = counterSource ? counterSource() : platform::CounterNow();
    return CounterElapsedSeconds(counter, counterAtRestart, secondsPerTick);
}

double Ctimerclass::Now() {
    // On a timeout the mutex is not held, so it is not released either.
    if (!mutex_ || !mutex_->Wait(30)) return -1;
    double t = baseTime + Elapsed();
    mutex_->Release();
    return t;
}

void Ctimerclass::SetTime(double secondsOfYear) {
    // NaN is no time at all: stored as 0 like any other out-of-range value.
    if (!(secondsOfYear >= 0)) {
        secondsOfYear = 0;
        valid = 0;
    } else if (secondsOfYear > kMaxSecondsOfYear) {
        secondsOfYear = kMaxSecondsOfYear;
        valid = 0;
    } else {
        valid = 1;
    }
    // previousTime takes the old time even when the new one was clamped.
    previousTime = time;
    time = secondsOfYear;
}

bormulttimerclass::bormulttimerclass(bool createSuspended) {
    platform::RequestTimerResolution();
    int64_t frequency = platform::CounterFrequency();
    secondsPerTick = frequency > 0 ? 1.0 / static_cast<double>(frequency) : 0.0;
    counterAtRestart = static_cast<double>(platform::CounterNow());
    baseTime = SecondsOfYearNow();
    creationTime = Now();
    if (!createSuspended) Start();
}

bormulttimerclass::~bormulttimerclass() {
    // Terminate must come before join: Execute sleeps until terminated_ is set, so joining first
    // would never return.
    Terminate();
    if (thread_.joinable()) thread_.join();
    platform::ReleaseTimerResolution();
}

void bormulttimerclass::Start() {
    // This starts at most one thread, and none once Terminate has run, so a terminated clock
    // cannot be started again.
    if (!thread_.joinable() && !terminated_.load()) thread_ = std::thread(&bormulttimerclass::Execute, this);
}

void bormulttimerclass::Terminate() {
    {
        std::lock_guard<std::mutex> lock(waitMutex_);
        // The flag is set under waitMutex_ so it cannot change between Execute's check and its
        // sleep, which would lose the notify.
        terminated_.store(true);
    }
    wake_.notify_all();
}

void bormulttimerclass::Execute() {
    // The thread has no work of its own: it only lives as long as the clock does, so it
    // sleeps until asked to end instead of waking every millisecond.
    std::unique_lock<std::mutex> lock(waitMutex_);
    // The predicate also covers a Terminate that came before the wait began, and spurious
    // wake-ups.
    wake_.wait(lock, [this] { return terminated_.load(); });
}

double bormulttimerclass::Now() const {
    return baseTime + CounterElapsedSeconds(platform::CounterNow(), counterAtRestart, secondsPerTick);
}
