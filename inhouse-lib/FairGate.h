#pragma once
// First come, first served admission with a deadline.  The log's writers queue here
// before taking the log mutex, so under heavy logging from several threads no writer
// is overtaken again and again until its 100 ms run out.
//
// Each waiter sleeps on a condition variable of its own and Leave() hands the turn to
// the first in the queue only: waking every waiter for each line cost a storm of
// context switches that all but one lost.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace inhouse {

class FairGate {
public:
    using Clock = std::chrono::steady_clock;

    // True when it is this caller's turn within `timeout`; then Leave() must follow.
    // `left` is what remains of the timeout (the clock is read only when queueing).
    bool Enter(std::chrono::milliseconds timeout, std::chrono::milliseconds& left) {
        std::unique_lock<std::mutex> lock(m_);
        left = timeout;
        if (!busy_) {
            busy_ = true;
            return true;
        }
        const auto start = Clock::now();
        Waiter self;
        queue_.push_back(&self);
        // The holder's turn is short (one line): waiting a moment awake lets the hand-over
        // skip the sleep and the wake-up.  Only the first in the queue does so, and only
        // where another core can run the holder meanwhile.
        if (queue_.front() == &self && SpinWorthwhile()) {
            lock.unlock();
            for (int i = 0; i < kSpinRounds && !self.turn.load(std::memory_order_acquire); ++i) Pause();
            lock.lock();
        }
        if (!self.cv.wait_for(lock, timeout, [&] { return self.turn.load(std::memory_order_relaxed); })) {
            for (auto it = queue_.begin(); it != queue_.end(); ++it)
                if (*it == &self) {
                    queue_.erase(it);
                    break;
                }
            return false;
        }
        left -= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        if (left.count() < 0) left = std::chrono::milliseconds(0);
        return true;
    }

    void Leave() {
        std::lock_guard<std::mutex> lock(m_);
        if (queue_.empty()) {
            busy_ = false;
            return;
        }
        Waiter* next = queue_.front();
        queue_.pop_front();
        next->turn.store(true, std::memory_order_release);
        // Under the lock: once its turn is set the waiter may return and its condition
        // variable (on its stack) be gone.
        next->cv.notify_one();
    }

    // Callers queued behind the holder.
    std::size_t Waiting() const {
        std::lock_guard<std::mutex> lock(m_);
        return queue_.size();
    }

private:
    struct Waiter {
        std::condition_variable cv;
        std::atomic<bool> turn{false};
    };

    static constexpr int kSpinRounds = 2000;

    static bool SpinWorthwhile() {
        static const bool several = std::thread::hardware_concurrency() > 1;
        return several;
    }

    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    mutable std::mutex m_;
    bool busy_ = false;
    std::deque<Waiter*> queue_;
};

}  // namespace inhouse
