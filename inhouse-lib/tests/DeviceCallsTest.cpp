// The calls in flight: named while they run, oldest first, waited for a bounded time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "inhouse/DeviceCalls.h"

using namespace std::chrono_literals;

namespace {

// A call that stays in flight until released.
class HeldCall {
public:
    explicit HeldCall(const char* name) {
        thread_ = std::thread([this, name] {
            inhouse::MarkedDeviceCall(
                name,
                [this](int card) {
                    entered_ = true;
                    while (!release_) std::this_thread::sleep_for(1ms);
                    return card;
                },
                2);
        });
        while (!entered_) std::this_thread::sleep_for(1ms);
    }
    ~HeldCall() { Release(); }
    void Release() {
        release_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> entered_{false}, release_{false};
    std::thread thread_;
};

}  // namespace

TEST(DeviceCalls, NamedWhileInFlightAndWaitedForABoundedTime) {
    EXPECT_TRUE(inhouse::WaitForDeviceCalls(0ms));
    HeldCall first("Rt63ApiGetBIT");
    EXPECT_EQ(inhouse::DeviceCallsInFlight(), std::vector<std::string>{"Rt63ApiGetBIT"});
    HeldCall second("Rt63ApiGetSignalVoltage");
    EXPECT_EQ(inhouse::DeviceCallsInFlight(), (std::vector<std::string>{"Rt63ApiGetBIT", "Rt63ApiGetSignalVoltage"}));
    EXPECT_FALSE(inhouse::WaitForDeviceCalls(50ms));  // still in flight: the wait gives up
    first.Release();
    EXPECT_EQ(inhouse::DeviceCallsInFlight(), std::vector<std::string>{"Rt63ApiGetSignalVoltage"});

    // A waiter asleep is woken by the last call's end, not by its time limit.
    std::atomic<bool> waited{false};
    std::thread waiter([&] { waited = inhouse::WaitForDeviceCalls(std::chrono::hours(1)); });
    std::this_thread::sleep_for(20ms);
    second.Release();
    waiter.join();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(inhouse::DeviceCallsInFlight().empty());
}

TEST(DeviceCalls, ManyThreadsAtOnceLeaveNoneBehind) {
    std::vector<std::thread> callers;
    std::atomic<int> made{0};
    for (int t = 0; t < 8; ++t)
        callers.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
                made += inhouse::MarkedDeviceCall(
                    "Rt63ApiGetBIT", [](int n) { return n; }, 1);
        });
    for (auto& c : callers) c.join();
    EXPECT_EQ(made.load(), 8 * 20000);
    EXPECT_TRUE(inhouse::WaitForDeviceCalls(0ms));
    EXPECT_TRUE(inhouse::DeviceCallsInFlight().empty());
}
