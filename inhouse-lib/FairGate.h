#pragma once
// First come, first served work with a deadline.  The log's writers queue here, so under
// heavy logging from several threads no writer is overtaken again and again until its
// 100 ms run out.
//
// The thread whose turn it is does the queued callers' work as well as its own, in
// arrival order, before it gives the turn up: handing the turn from thread to thread for
// every line cost a sleep and a wake-up per line, ten times the line itself once there
// were more writers than cores.  A waiter only waits for its work to be done; it is woken
// (if it slept at all) by the thread that did it.  A holder serves at most
// kMaxServedPerTurn others before it hands the turn to the next in line, so a caller is
// never kept long doing everybody's work.
#include <algorithm>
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

    // What a turn needs besides the gate (the log's mutex, shared with other readers of
    // the log): Begin is given what is left of the taker's timeout and may fail, End
    // follows every Begin that succeeded.  Every caller of one gate passes the same Turn.
    // End is called under the gate's lock: it must not block or enter the gate.
    class Turn {
    public:
        virtual bool Begin(std::chrono::milliseconds left) = 0;
        virtual void End() = 0;

    protected:
        ~Turn() = default;
    };

    // A caller's work.  Run() happens at most once, on the caller's thread or on the
    // thread whose turn it is; it must not throw and must not enter the gate again.
    class Job {
    public:
        virtual void Run() = 0;

    protected:
        ~Job() = default;

    private:
        friend class FairGate;
        enum State : int { Queued, Running, Done, YourTurn };
        std::atomic<int> state_{Queued};
        bool sleeping_ = false;  // under the gate's lock
        std::condition_variable wake_;
    };

    static constexpr int kMaxServedPerTurn = 64;

    // True when the job ran: it was this caller's turn, or the holder's, within
    // `timeout`, and the turn's Begin succeeded.  A job still queued when the timeout
    // runs out is dropped; one already running is waited for.
    bool Do(Job& job, Turn& turn, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_);
        if (!busy_) {
            busy_ = true;
            lock.unlock();
            return HoldTurn(job, turn, timeout);
        }
        const auto deadline = Clock::now() + timeout;
        job.state_.store(Job::Queued, std::memory_order_relaxed);
        queue_.push_back(&job);
        // The holder's work per job is short (one line): waiting a moment awake usually
        // sees it done without a sleep and a wake-up, where another core runs the holder.
        if (SpinWorthwhile()) {
            lock.unlock();
            for (int i = 0; i < kSpinRounds && Pending(job); ++i) Pause();
            lock.lock();
        }
        job.sleeping_ = true;
        while (Pending(job)) {
            if (job.state_.load(std::memory_order_relaxed) == Job::Running) {
                job.wake_.wait(lock);  // running: its end is near whatever the deadline
            } else if (job.wake_.wait_until(lock, deadline) == std::cv_status::timeout &&
                       job.state_.load(std::memory_order_relaxed) == Job::Queued) {
                for (auto it = queue_.begin(); it != queue_.end(); ++it)
                    if (*it == &job) {
                        queue_.erase(it);
                        break;
                    }
                job.sleeping_ = false;
                return false;
            }
        }
        job.sleeping_ = false;
        if (job.state_.load(std::memory_order_acquire) == Job::Done) return true;
        // Handed the turn: serve as holder with what is left of this caller's time.
        lock.unlock();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return HoldTurn(job, turn, std::max(left, std::chrono::milliseconds(0)));
    }

    // Callers queued behind the holder.
    std::size_t Waiting() const {
        std::lock_guard<std::mutex> lock(m_);
        return queue_.size();
    }

private:
    static constexpr int kSpinRounds = 2000;

    static bool Pending(const Job& job) {
        const int state = job.state_.load(std::memory_order_acquire);
        return state == Job::Queued || state == Job::Running;
    }

    // The turn is this thread's: its own job first, then the queued ones in order.
    bool HoldTurn(Job& own, Turn& turn, std::chrono::milliseconds left) {
        if (!turn.Begin(left)) {
            HandOn();
            return false;
        }
        own.Run();
        int served = 0;
        std::unique_lock<std::mutex> lock(m_);
        while (!queue_.empty() && served < kMaxServedPerTurn) {
            Job* next = queue_.front();
            queue_.pop_front();
            next->state_.store(Job::Running, std::memory_order_relaxed);
            lock.unlock();
            next->Run();
            lock.lock();
            Finish(*next, Job::Done);
            ++served;
        }
        // Ended and handed on in one hold of the lock.  Ending under the lock cannot
        // deadlock: End only gives the turn up and waits for no one (the log's End releases
        // its named mutex, which blocks on nothing but that mutex's momentary inner lock,
        // never held while taking another), so it adds no edge to any cycle of waits.
        turn.End();
        HandOnLocked();
        return true;
    }

    // The turn goes to the first in line, or the gate is free.
    void HandOn() {
        std::lock_guard<std::mutex> lock(m_);
        HandOnLocked();
    }

    void HandOnLocked() {
        if (queue_.empty()) {
            busy_ = false;
            return;
        }
        Job* next = queue_.front();
        queue_.pop_front();
        Finish(*next, Job::YourTurn);
    }

    // Under the lock.  The state is the last thing touched: once a waiter sees it, the
    // job (on the waiter's stack) may be gone.  A sleeping waiter cannot leave its wait
    // before the lock is released, so it is woken first.
    static void Finish(Job& job, int state) {
        if (job.sleeping_) job.wake_.notify_one();
        job.state_.store(state, std::memory_order_release);
    }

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
    std::deque<Job*> queue_;
};

}  // namespace inhouse
