#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "SimLibraryFixture.h"

using namespace rt63simtest;
using devapi::kRt63CallOk;

namespace {
constexpr int32_t kNotOpen = 2;  // the simulator's answer while closed (README)
}

// The console's GUI thread reads lock status and sends setups while a polling thread
// per card window reads the link-analysis values: the library must stay consistent.
TEST(Rt63SimulatorThreads, GuiAndPollingThreadsCallConcurrently) {
    SimLibrary lib("[Simulator]\r\nCards=2\r\nSeed=3\r\nAcquireMs=1\r\nQuickAcquireMs=1\r\n");
    ASSERT_EQ(lib.OpenCards(), 2);
    std::atomic<int> faults{0};
    std::atomic<int> polls{0};
    std::atomic<bool> stop{false};

    auto poller = [&](int32_t card) {
        // A poll may meet the library in the closed spell below, nothing worse.
        auto call = [&](int32_t rc) { faults += rc != kRt63CallOk && rc != kNotOpen; };
        while (!stop.load()) {
            uint8_t b[5], f[4], la[3];
            uint32_t bits = 0, errors = 0;
            int32_t rate = 0;
            call(lib.bit(card, &b[0], &b[1], &b[2], &b[3], &b[4]));
            call(lib.programmedBitRate(card, &rate));
            call(lib.operationalStatus(card, &f[0], &f[1], &f[2], &f[3]));
            for (auto fn : {lib.signalVoltage, lib.offsetFrequency, lib.estimatedEsNo}) {
                char text[18] = "";
                call(fn(card, text));
                faults += std::strlen(text) > 17;
            }
            call(lib.bitCount(card, &bits));
            call(lib.errorCount(card, &errors));
            call(lib.linkAnalysisStatus(card, &la[0], &la[1], &la[2]));
            faults += rate != 0 && rate != 1024000 && rate != 2048000;
            ++polls;
        }
    };
    std::thread poll0(poller, 0);
    std::thread poll1(poller, 1);

    int guiFailures = 0;
    auto setup = ConsoleDefaultSetup();
    for (int i = 0; i < 300; ++i) {
        const int32_t card = i % 2;
        setup.BitRate = (i % 3) ? 1024000 : 2048000;
        setup.BerTestingEnabled = (i / 2) % 2;
        guiFailures += lib.loadBitsyncSetup(card, &setup) != kRt63CallOk;
        guiFailures += lib.setQuickReact(card, uint8_t(i % 2)) != kRt63CallOk;
        devapi::IrigSetup irig;
        guiFailures += lib.loadIrigSetup(card, &irig) != kRt63CallOk;
        for (int k = 0; k < 4; ++k) {
            int32_t status = -1;
            guiFailures += lib.bitsyncStatus(card, &status) != kRt63CallOk;
            faults += status < 0 || status > 5;
        }
        double t = 0;
        guiFailures += lib.irigNowtime(card, &t) != kRt63CallOk;
    }
    // The operator's live/simulated toggle closes and reopens under the pollers' feet.
    guiFailures += lib.close() != kRt63CallOk;
    EXPECT_EQ(lib.OpenCards(), 2);
    while (polls.load() < 10) {
        std::this_thread::yield();
    }
    stop = true;
    poll0.join();
    poll1.join();
    EXPECT_EQ(guiFailures, 0);
    EXPECT_EQ(faults.load(), 0);
}
