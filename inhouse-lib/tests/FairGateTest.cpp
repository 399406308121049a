// The log's admission gate: strict arrival order, and a waiter that gives up never
// stalls the ones behind it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "FairGate.h"

namespace {

using inhouse::FairGate;

using namespace std::chrono_literals;

void WaitUntil(const FairGate& gate, std::size_t waiting) {
    while (gate.Waiting() < waiting) std::this_thread::sleep_for(1ms);
}

TEST(FairGate, TurnsFollowArrivalOrderAndAbandonedTicketsAreSkipped) {
    FairGate gate;
    std::chrono::milliseconds left{};
    ASSERT_TRUE(gate.Enter(100ms, left));
    EXPECT_EQ(left, 100ms);

    constexpr int kWaiters = 6;
    std::mutex orderLock;
    std::vector<int> order;
    std::vector<std::thread> threads;
    std::atomic<bool> quitterGaveUp{false};
    for (int i = 0; i < kWaiters; ++i) {
        // The third in line gives up long before the holder leaves.
        const auto timeout = i == 2 ? 20ms : 10000ms;
        threads.emplace_back([&, i, timeout] {
            std::chrono::milliseconds mine{};
            if (!gate.Enter(timeout, mine)) {
                quitterGaveUp = true;
                return;
            }
            {
                std::lock_guard<std::mutex> lock(orderLock);
                order.push_back(i);
            }
            EXPECT_LE(mine, timeout);
            gate.Leave();
        });
        WaitUntil(gate, static_cast<std::size_t>(i) + 1);  // queued before the next arrives
    }
    while (!quitterGaveUp) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(gate.Waiting(), static_cast<std::size_t>(kWaiters - 1));
    gate.Leave();
    for (auto& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 4, 5}));
    EXPECT_EQ(gate.Waiting(), 0u);
    ASSERT_TRUE(gate.Enter(0ms, left));  // free again at once
    gate.Leave();
}

TEST(FairGate, ManyThreadsNeverShareATurn) {
    FairGate gate;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<long> turns{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                std::chrono::milliseconds left{};
                if (!gate.Enter(10000ms, left)) continue;
                if (inside.fetch_add(1) != 0) ++overlaps;
                ++turns;
                inside.fetch_sub(1);
                gate.Leave();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(turns.load(), 20000);
}

}  // namespace
