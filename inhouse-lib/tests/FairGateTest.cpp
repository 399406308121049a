// The log's gate: work done in strict arrival order, one turn at a time, whoever's thread
// does it; a waiter that gives up never stalls the ones behind it, and a failed turn or a
// long queue passes the turn on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "inhouse/FairGate.h"

namespace {

using inhouse::FairGate;
using namespace std::chrono_literals;

// Counts turns and catches two at once; Begin first asks `beforeBegin`, if set.
class CountingTurn final : public FairGate::Turn {
public:
    bool Begin(std::chrono::milliseconds) override {
        if (beforeBegin && !beforeBegin()) return false;
        if (inside.fetch_add(1) != 0) ++overlaps;
        ++begun;
        return true;
    }
    void End() override {
        inside.fetch_sub(1);
        ++ended;
    }
    std::function<bool()> beforeBegin;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> begun{0};
    std::atomic<int> ended{0};
};

class FunctionJob final : public FairGate::Job {
public:
    explicit FunctionJob(std::function<void()> work) : work_(std::move(work)) {}
    void Run() override { work_(); }

private:
    std::function<void()> work_;
};

// A holder kept inside its own job until Release(), so callers queue behind it.
class HeldTurn {
public:
    HeldTurn(FairGate& gate, CountingTurn& turn, std::function<void()> alsoRun = {}) {
        holder_ = std::thread([&, alsoRun] {
            FunctionJob job([&] {
                if (alsoRun) alsoRun();
                std::unique_lock<std::mutex> lock(m_);
                inside_ = true;
                changed_.notify_all();
                changed_.wait(lock, [&] { return released_; });
            });
            result_ = gate.Do(job, turn, 10000ms);
        });
        std::unique_lock<std::mutex> lock(m_);
        changed_.wait(lock, [&] { return inside_; });
    }
    ~HeldTurn() { Release(); }
    bool Release() {
        {
            std::lock_guard<std::mutex> lock(m_);
            released_ = true;
        }
        changed_.notify_all();
        if (holder_.joinable()) holder_.join();
        return result_;
    }
    std::thread::id Id() const { return holder_.get_id(); }

private:
    std::thread holder_;
    std::mutex m_;
    std::condition_variable changed_;
    bool inside_ = false;
    bool released_ = false;
    bool result_ = false;
};

void WaitUntilQueued(const FairGate& gate, std::size_t waiting) {
    while (gate.Waiting() < waiting) std::this_thread::sleep_for(1ms);
}

TEST(FairGate, WorkFollowsArrivalOrderAndAbandonedWorkIsSkipped) {
    FairGate gate;
    CountingTurn turn;
    std::mutex orderLock;
    std::vector<int> order;
    auto record = [&](int who) {
        std::lock_guard<std::mutex> lock(orderLock);
        order.push_back(who);
    };
    HeldTurn held(gate, turn, [&] { record(0); });

    constexpr int kWaiters = 6;
    std::vector<std::thread> threads;
    std::atomic<bool> quitterGaveUp{false};
    std::vector<int> results(kWaiters + 1, -1);
    for (int i = 1; i <= kWaiters; ++i) {
        // The third in line gives up long before the holder's turn ends.
        const auto timeout = i == 3 ? 20ms : 10000ms;
        threads.emplace_back([&, i, timeout] {
            FunctionJob job([&, i] { record(i); });
            results[i] = gate.Do(job, turn, timeout) ? 1 : 0;
            if (i == 3) quitterGaveUp = true;
        });
        // Queued before the next arrives.  On a slow machine the quitter may already have
        // left the queue, which must not leave this wait counting on it.
        while (gate.Waiting() + (quitterGaveUp ? 1 : 0) < static_cast<std::size_t>(i)) std::this_thread::sleep_for(1ms);
    }
    while (!quitterGaveUp) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(gate.Waiting(), static_cast<std::size_t>(kWaiters - 1));
    EXPECT_TRUE(held.Release());
    for (auto& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 4, 5, 6}));
    EXPECT_EQ(results, (std::vector<int>{-1, 1, 1, 0, 1, 1, 1}));
    EXPECT_EQ(gate.Waiting(), 0u);
    EXPECT_EQ(turn.begun.load(), turn.ended.load());

    FunctionJob again([&] { record(7); });
    EXPECT_TRUE(gate.Do(again, turn, 0ms));  // free again at once
    EXPECT_EQ(order.back(), 7);
}

TEST(FairGate, ManyThreadsNeverShareATurnAndEveryJobRunsOnce) {
    FairGate gate;
    CountingTurn turn;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<long> runs{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                bool ran = false;
                FunctionJob job([&] {
                    if (inside.fetch_add(1) != 0) ++overlaps;
                    ran = true;
                    ++runs;
                    inside.fetch_sub(1);
                });
                EXPECT_EQ(gate.Do(job, turn, 10000ms), ran);
                EXPECT_TRUE(ran);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(turn.overlaps.load(), 0);
    EXPECT_EQ(runs.load(), 20000);
    EXPECT_EQ(turn.begun.load(), turn.ended.load());
    EXPECT_LE(turn.begun.load(), 20000);
}

// A waiter stays awake only briefly, then sleeps, whether its job is still queued or
// already running; whoever ends the job must wake it.  Without that wake-up the first
// waiter below (asleep while its job runs, with no deadline) would never return, and the
// second (asleep while queued) only at its timeout.
TEST(FairGate, WaitersAsleepAreWokenWhenTheirJobEnds) {
    FairGate gate;
    CountingTurn turn;
    std::atomic<bool> slowEnded{false};
    std::vector<int> results(3, -1);
    // The holder's own job ends as soon as the slow job is queued, so the slow job starts
    // running while its waiter is, most likely, still awake.
    std::atomic<bool> holding{false};
    std::thread holder([&] {
        FunctionJob job([&] {
            holding = true;
            while (gate.Waiting() < 1) std::this_thread::yield();
        });
        results[0] = gate.Do(job, turn, 10000ms) ? 1 : 0;
    });
    while (!holding) std::this_thread::yield();
    std::thread slow([&] {
        FunctionJob job([&] {
            std::this_thread::sleep_for(100ms);
            slowEnded = true;
        });
        results[1] = gate.Do(job, turn, 10000ms) ? 1 : 0;
    });
    holder.join();
    const auto queuedAt = std::chrono::steady_clock::now();
    std::thread after([&] {
        FunctionJob job([&] { EXPECT_TRUE(slowEnded.load()); });
        results[2] = gate.Do(job, turn, 10000ms) ? 1 : 0;
    });
    slow.join();
    after.join();
    EXPECT_LT(std::chrono::steady_clock::now() - queuedAt, 5s);  // woken, not timed out
    EXPECT_EQ(results, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(turn.begun.load(), turn.ended.load());
}

TEST(FairGate, ATurnThatCannotBeginPassesToTheNextInLine) {
    FairGate gate;
    CountingTurn turn;
    // The first taker's Begin waits until two more have queued, then fails (the log's
    // mutex not had in time): its own work is lost, the turn passes on and the two
    // behind it are still done.
    std::mutex m;
    std::condition_variable go;
    bool release = false;
    std::atomic<int> begins{0};
    turn.beforeBegin = [&] {
        if (begins++ > 0) return true;
        std::unique_lock<std::mutex> lock(m);
        go.wait(lock, [&] { return release; });
        return false;
    };
    std::atomic<int> ran{0};
    std::vector<int> results(3, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&, i] {
            FunctionJob job([&] { ++ran; });
            results[i] = gate.Do(job, turn, 10000ms) ? 1 : 0;
        });
        if (i == 0)
            while (begins.load() == 0) std::this_thread::sleep_for(1ms);
        else
            WaitUntilQueued(gate, static_cast<std::size_t>(i));
    }
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    go.notify_all();
    for (auto& t : threads) t.join();
    EXPECT_EQ(results, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(turn.begun.load(), turn.ended.load());
}

TEST(FairGate, AHolderServesABoundedShareOfTheQueue) {
    FairGate gate;
    CountingTurn turn;
    std::mutex ranOnLock;
    std::map<std::thread::id, int> ranOn;
    HeldTurn held(gate, turn);
    const std::thread::id holder = held.Id();
    constexpr int kQueued = FairGate::kMaxServedPerTurn * 2 + 10;
    std::vector<std::thread> threads;
    for (int i = 0; i < kQueued; ++i) {
        threads.emplace_back([&] {
            FunctionJob job([&] {
                std::lock_guard<std::mutex> lock(ranOnLock);
                ++ranOn[std::this_thread::get_id()];
            });
            EXPECT_TRUE(gate.Do(job, turn, 10000ms));
        });
        WaitUntilQueued(gate, static_cast<std::size_t>(i) + 1);
    }
    held.Release();
    for (auto& t : threads) t.join();
    int total = 0;
    for (const auto& [id, count] : ranOn) total += count;
    EXPECT_EQ(total, kQueued);
    EXPECT_EQ(ranOn[holder], FairGate::kMaxServedPerTurn);  // then it handed the turn on
    EXPECT_EQ(turn.begun.load(), turn.ended.load());
}

}  // namespace
