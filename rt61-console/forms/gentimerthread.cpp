#include "rt61/gentimerthread.h"

#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <cmath>

#include "inhouse/QelWinSpeakerUnit.h"

namespace rt61 {

struct gentimerthread::HandOver {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
};

gentimerthread::gentimerthread(QObject* mainThreadContext)
    : context_(mainThreadContext), now_([] { return ErrorLogTimeNow(); }) {}

gentimerthread::~gentimerthread() {
    Terminate();
    if (thread_.joinable()) thread_.join();
}

void gentimerthread::SetPeriod(double seconds) {
    std::lock_guard lock(mutex_);
    period_ = seconds;
    nextDue_ = now_() + seconds;
}

void gentimerthread::SetCallback(Callback callback, void* data) {
    std::lock_guard lock(mutex_);
    callback_ = callback;
    data_ = data;
}

void gentimerthread::SetIdleProbe(std::function<double()> secondsUntilDue) {
    std::lock_guard lock(mutex_);
    idleProbe_ = std::move(secondsUntilDue);
}

void gentimerthread::SetClock(std::function<double()> now) {
    std::lock_guard lock(mutex_);
    now_ = std::move(now);
}

void gentimerthread::Resume() {
    std::lock_guard lock(mutex_);
    if (started_ || terminated_) return;
    started_ = true;
    // The original asks for the highest priority below time-critical; an unprivileged
    // Linux process cannot raise a thread above normal, and the idle probe keeps the
    // ticks cheap, so the thread runs at normal priority.
    thread_ = std::thread([this] { Execute(); });
}

void gentimerthread::Terminate() {
    std::shared_ptr<HandOver> pending;
    {
        std::lock_guard lock(mutex_);
        terminated_ = true;
        pending = current_;
    }
    wake_.notify_all();
    if (pending) {
        {
            std::lock_guard lock(pending->mutex);
            pending->abandoned = true;
        }
        pending->done.notify_all();
    }
}

void gentimerthread::SleepFor(double seconds) {
    // Rounded up: a tick that wakes before its due time only has to sleep again.
    const auto span = std::chrono::microseconds(static_cast<int64_t>(std::ceil(seconds * 1e6)));
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, span, [this] { return terminated_; });
}

void gentimerthread::RunOnMainThread(Callback callback, void* data) {
    auto handOver = std::make_shared<HandOver>();
    {
        std::lock_guard lock(mutex_);
        if (terminated_) return;
        current_ = handOver;
    }
    handOvers_.fetch_add(1);
    QMetaObject::invokeMethod(
        context_,
        [handOver, callback, data] {
            {
                std::lock_guard lock(handOver->mutex);
                if (handOver->abandoned) return;
            }
            callback(data);
            {
                std::lock_guard lock(handOver->mutex);
                handOver->finished = true;
            }
            handOver->done.notify_all();
        },
        Qt::QueuedConnection);
    {
        std::unique_lock lock(handOver->mutex);
        handOver->done.wait(lock, [&] { return handOver->finished || handOver->abandoned; });
    }
    std::lock_guard lock(mutex_);
    current_.reset();
}

void gentimerthread::Execute() {
    for (;;) {
        Callback callback;
        void* data;
        std::function<double()> probe;
        double period;
        double due;
        {
            std::lock_guard lock(mutex_);
            if (terminated_) return;
            callback = callback_;
            data = data_;
            probe = idleProbe_;
            period = period_;
            due = nextDue_;
        }
        if (ProgramClosing) return;
        if (!callback) {
            SleepFor(0.010);
            continue;
        }
        const double now = now_();
        if (now < 0) {  // the clock was busy: try again shortly
            SleepFor(0.001);
            continue;
        }
        if (due - now > 2.0) {  // the clock was set back: start ticking again from now
            std::lock_guard lock(mutex_);
            nextDue_ = now + period;
            continue;
        }
        if (due > now) {
            SleepFor(due - now);
            continue;
        }
        // A tick with no pass due yet would wake the GUI thread for nothing: it is moved
        // to the moment the probe names (at most a second ahead, so a clock set back is
        // still noticed).
        if (const double idle = probe ? probe() : 0.0; idle > 0) {
            std::lock_guard lock(mutex_);
            nextDue_ = now + std::min(idle, 1.0);
            continue;
        }
        RunOnMainThread(callback, data);
        // Asked again now that the callback has run, so the next wake-up is the next pass,
        // not a tick a period later that finds nothing due.
        const double after = now_();
        const double idle = probe ? probe() : 0.0;
        {
            std::lock_guard lock(mutex_);
            nextDue_ = (after < 0 ? now : after) + std::max(period, std::min(idle, 1.0));
        }
        std::this_thread::yield();
    }
}

}  // namespace rt61
