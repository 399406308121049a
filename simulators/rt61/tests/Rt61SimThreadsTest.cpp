// Two threads calling the library at once: every call still succeeds and the test
// counts only grow (run under ThreadSanitizer in CI).
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "SimLibrary.h"

using namespace devapi;

TEST(Rt61SimThreads, ConcurrentCallersAreSafe) {
    SimLibrary lib("[Simulator]\r\nSeed=3\r\nLockDelayMs=0\r\n");
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.Open(), 2);
    Rt61BitsyncSetup setup = ValidSetup(3);
    setup.BertEnable = 1;
    for (int32_t card : {0, 1}) ASSERT_NE(lib.setSetup(card, 0, &setup), 0);
    std::atomic<int> failures{0};
    std::latch start(3);  // all threads call at the same moment, so calls really overlap

    auto worker = [&](int32_t card) {
        start.arrive_and_wait();
        double lastBits = 0.0;
        for (int i = 0; i < 2000; ++i) {
            if (i % 100 == 0)  // re-sending the same setup on channel 1 must not disturb channel 0
                failures += lib.setSetup(card, 1, &setup) == 0;
            Rt61SignalQualityBlock block{};
            Rt61DetectorStatus detector{};
            Rt61BertStatus bert{};
            Rt61Gpio gpio{};
            int32_t status = 0;
            double t = 0;
            failures += lib.readQuality(card, 0, &block) == 0;
            failures += lib.readDetector(card, 1, &detector) == 0;
            failures += lib.readBert(card, 0, &bert) == 0;
            failures += lib.readGpio(card, &gpio) == 0;
            failures += lib.setGpio(card, &gpio) == 0;
            failures += lib.irigStatus(card, &status) != 0;
            failures += lib.irigNowtime(card, &t) != 0;
            failures += bert.BitsCounted < lastBits;
            lastBits = bert.BitsCounted;
        }
    };
    // Both threads on card 0 share its state; a third works on card 1.
    std::thread a(worker, 0), b(worker, 0), c(worker, 1);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(failures.load(), 0);
}
