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
//
// No futex on the busy path: a waiter stays awake (yielding) for a little longer than a
// line, the holder ends the jobs of waiters that are awake without the gate's lock, and
// the lock itself is tried a moment before blocking.  With four writers on two cores,
// sleeping waiters and a contended lock had cost a system call or two per line.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/BriefLock.h"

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
        // Asleep is or'd into Queued or Running, under the gate's lock, by a waiter about to
        // sleep; it tells the one who ends the job that a wake-up is owed.
        enum State : int { Queued = 0, Running = 1, Done = 2, YourTurn = 3, Asleep = 4 };
        std::atomic<int> state_{Queued};
        std::condition_variable wake_;
    };

    static constexpr int kMaxServedPerTurn = 64;

    // True when the job ran: it was this caller's turn, or the holder's, within
    // `timeout`, and the turn's Begin succeeded.  A job still queued when the timeout
    // runs out is dropped; one already running is waited for.
    bool Do(Job& job, Turn& turn, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock = Locked();
        if (!busy_) {
            busy_ = true;
            lock.unlock();
            return HoldTurn(job, turn, timeout);
        }
        const auto deadline = Clock::now() + timeout;
        job.state_.store(Job::Queued, std::memory_order_relaxed);
        queue_.push_back(&job);
        // The holder's work per job is short (one line): waiting a moment awake usually
        // sees it done without a sleep and a wake-up.  The wait yields the processor, so
        // with more threads than cores the holder is not kept from its own.
        lock.unlock();
        const int seen = AwaitBriefly(job);
        if (seen == Job::Done) return true;
        if (seen != Job::YourTurn) {
            lock = Locked();
            for (;;) {
                int state = job.state_.load(std::memory_order_acquire);
                if (state == Job::Done) return true;
                if (state == Job::YourTurn) break;
                if (!(state & Job::Asleep) &&
                    !job.state_.compare_exchange_weak(state, state | Job::Asleep, std::memory_order_acq_rel))
                    continue;  // ended meanwhile, or a spurious failure: look again
                if (state & Job::Running) {
                    job.wake_.wait(lock);  // running: its end is near whatever the deadline
                } else if (job.wake_.wait_until(lock, deadline) == std::cv_status::timeout &&
                           !(job.state_.load(std::memory_order_relaxed) & ~Job::Asleep)) {
                    // Still queued (only the lock's holder moves it on): it gives up its place.
                    for (auto it = queue_.begin(); it != queue_.end(); ++it)
                        if (*it == &job) {
                            queue_.erase(it);
                            break;
                        }
                    return false;
                }
            }
            lock.unlock();
        }
        // Handed the turn: serve as holder with what is left of this caller's time.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return HoldTurn(job, turn, std::max(left, std::chrono::milliseconds(0)));
    }

    // Callers queued behind the holder.
    std::size_t Waiting() const {
        std::lock_guard<std::mutex> lock(m_);
        return queue_.size();
    }

private:
    static constexpr int kSpinRounds = 100;
    static constexpr std::chrono::microseconds kAwakeFor{200};

    static bool Pending(int state) { return (state & ~Job::Asleep) <= Job::Running; }

    // The turn is this thread's: its own job first, then the queued ones in order, taken
    // a batch at a time so the gate's lock is held twice a batch rather than twice a job.
    bool HoldTurn(Job& own, Turn& turn, std::chrono::milliseconds left) {
        if (!turn.Begin(left)) {
            HandOn();
            return false;
        }
        own.Run();
        Job* batch[kMaxServedPerTurn];
        int served = 0;
        std::unique_lock<std::mutex> lock = Locked();
        while (!queue_.empty() && served < kMaxServedPerTurn) {
            int taken = 0;
            while (!queue_.empty() && served + taken < kMaxServedPerTurn) {
                Job* next = queue_.front();
                queue_.pop_front();
                // Under the lock, so no waiter sets Asleep meanwhile.
                next->state_.store(Job::Running | (next->state_.load(std::memory_order_relaxed) & Job::Asleep),
                                   std::memory_order_relaxed);
                batch[taken++] = next;
            }
            lock.unlock();
            for (int i = 0; i < taken; ++i) {
                batch[i]->Run();
                Complete(*batch[i]);
            }
            served += taken;
            lock = Locked();
        }
        // Ended and handed on in one hold of the lock.  Ending under the lock cannot
        // deadlock: End only gives the turn up and waits for no one (the log's End releases
        // its named mutex, which blocks on nothing but that mutex's momentary inner lock,
        // never held while taking another), so it adds no edge to any cycle of waits.
        turn.End();
        HandOnLocked();
        return true;
    }

    // A job run for a waiter that is awake ends without the gate's lock; one that went to
    // sleep (or is about to: its Asleep beats this exchange) is woken under the lock.
    void Complete(Job& job) {
        int running = Job::Running;
        if (job.state_.compare_exchange_strong(running, Job::Done, std::memory_order_acq_rel)) return;
        const auto lock = Locked();
        Finish(job, Job::Done);
    }

    // The turn goes to the first in line, or the gate is free.
    void HandOn() {
        const auto lock = Locked();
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
        if (job.state_.load(std::memory_order_relaxed) & Job::Asleep) job.wake_.notify_one();
        job.state_.store(state, std::memory_order_release);
    }

    // The gate's lock is held for a few instructions at a time.
    std::unique_lock<std::mutex> Locked() { return platform::LockBriefly(m_); }

    // Awake while the job is pending, for a little longer than a line takes: spinning
    // first, then giving the processor up between looks.
    // Returns the state last seen.
    static int AwaitBriefly(const Job& job) {
        int state = job.state_.load(std::memory_order_acquire);
        for (int i = 0; i < kSpinRounds && Pending(state); ++i) {
            platform::CpuPause();
            state = job.state_.load(std::memory_order_acquire);
        }
        const auto until = Clock::now() + kAwakeFor;
        while (Pending(state) && Clock::now() < until) {
            std::this_thread::yield();
            state = job.state_.load(std::memory_order_acquire);
        }
        return state;
    }

    mutable std::mutex m_;
    bool busy_ = false;
    std::deque<Job*> queue_;
};

}  // namespace inhouse
