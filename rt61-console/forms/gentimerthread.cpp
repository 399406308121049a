#include "rt61/gentimerthread.h"

#include <QMetaObject>
#include <QObject>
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

void gentimerthread::SleepMs(unsigned ms) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return terminated_; });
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
            SleepMs(10);
            continue;
        }
        const double now = now_();
        if (now < 0) {  // the clock was busy: try again shortly
            SleepMs(1);
            continue;
        }
        if (due - now > 2.0) {  // the clock was set back: start ticking again from now
            std::lock_guard lock(mutex_);
            nextDue_ = now + period;
            continue;
        }
        if (due - now > 0.001) {
            SleepMs(static_cast<unsigned>(std::floor((due - now) * 1000.0)));
            continue;
        }
        const double idle = probe ? probe() : 0.0;
        {
            std::lock_guard lock(mutex_);
            // Skipped ticks land just after the due time, never before it.
            nextDue_ = idle > period ? now + idle + 0.001 : now + period;
        }
        if (idle > period) continue;
        RunOnMainThread(callback, data);
        std::this_thread::yield();
    }
}

}  // namespace rt61
