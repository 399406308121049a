// The calls in flight: named while they run, waited for a bounded time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "inhouse/DeviceCalls.h"

using namespace std::chrono_literals;

TEST(DeviceCalls, NamedWhileInFlightAndWaitedForABoundedTime) {
    EXPECT_TRUE(inhouse::WaitForDeviceCalls(0ms));
    std::atomic<bool> release{false}, entered{false};
    std::thread caller([&] {
        inhouse::MarkedDeviceCall(
            "Rt63ApiGetBIT",
            [&](int card) {
                entered = true;
                while (!release) std::this_thread::sleep_for(1ms);
                return card;
            },
            2);
    });
    while (!entered) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(inhouse::DeviceCallsInFlight(), std::vector<std::string>{"Rt63ApiGetBIT"});
    EXPECT_FALSE(inhouse::WaitForDeviceCalls(50ms));  // still in flight: the wait gives up
    release = true;
    EXPECT_TRUE(inhouse::WaitForDeviceCalls(5s));
    caller.join();
    EXPECT_TRUE(inhouse::DeviceCallsInFlight().empty());
}
