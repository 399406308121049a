/*
 * Tests ConsoleMetrics: reading the MetricsFile setting from a console configuration file, its
 * once-a-second schedule under an injected millisecond clock, turning a channel's history into a
 * ChannelSnapshot with counters and bit error ratios, and leaving a file that reports the console
 * down after ShutDown. The clock lambda captures `now` by reference, so each test moves time by
 * adding to it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "stationmetrics/ConsoleMetrics.h"
#include "testsupport/Files.h"

using namespace stationmetrics;
namespace fs = std::filesystem;

namespace {

// Quality and level stay fixed at 9.5 and 2.0 so the snapshot's values can be checked exactly;
// `test` sets both bertActive and countsRead, so counts are taken only while a bit error test
// runs.
linkhistory::Reading Read(linkhistory::LockState lock, bool test, double bits, double errors) {
    linkhistory::Reading r;
    r.lock = lock;
    r.ebNoDb = 9.5;
    r.agcVolts = 2.0;
    r.bertActive = test;
    r.countsRead = test;
    r.bitsCounted = bits;
    r.errorCount = errors;
    return r;
}

}  // namespace

// Only MetricsFile under [CommonArea] counts. A missing or empty value gives "", an absolute path
// is kept as written, and a relative one is joined to the folder passed in.
TEST(ConsoleMetrics, SettingReadAndRelativePathsTakenFromTheFolder) {
    testsupport::TempFolder folder("metrics");
    const fs::path cfg = folder / "RT61CFG.CFG";
    const struct {
        const char* text;
        std::string expected;
    } cases[] = {
        {"[CommonArea]\r\nLastSetupFile=x\r\n", ""},
        {"[CommonArea]\r\nMetricsFile=\r\n", ""},
        {"[CommonArea]\r\nMetricsFile=/var/lib/node/rt61.prom\r\n", "/var/lib/node/rt61.prom"},
        {"[CommonArea]\r\nMetricsFile=prom/rt61.prom\r\n", (folder.Path() / "prom/rt61.prom").string()},
        {"[Other]\r\nMetricsFile=/x.prom\r\n", ""},
    };
    for (const auto& c : cases) {
        testsupport::WriteFile(cfg, c.text);
        // The second argument is the folder that relative paths are taken from.
        EXPECT_EQ(ReadMetricsFileSetting(cfg.string(), folder.Path().string()), c.expected) << c.text;
    }
}

TEST(ConsoleMetrics, OncePerWallSecond) {
    int64_t now = 1'700'000'000'000;
    ConsoleMetrics metrics("Rt61P", QualityKind::EbNo, LevelKind::Agc, [&] { return now; });
    // Metrics are off until StartUp finds a MetricsFile setting, and Due reports false while off.
    EXPECT_FALSE(metrics.Due()) << "off without a file";
    testsupport::TempFolder folder("metrics");
    testsupport::WriteFile(folder / "cfg", "[CommonArea]\r\nMetricsFile=m.prom\r\n");
    metrics.StartUp((folder / "cfg").string(), folder.Path().string());
    ASSERT_TRUE(metrics.On());
    // The clock starts on a whole multiple of 1000 ms. Due is true here, false 999 ms later, true
    // at 1000 ms, and false again 500 ms after that.
    EXPECT_TRUE(metrics.Due());
    now += 999;
    EXPECT_FALSE(metrics.Due());
    now += 1;
    EXPECT_TRUE(metrics.Due());
    now += 500;
    EXPECT_FALSE(metrics.Due());
}

TEST(ConsoleMetrics, ChannelFromItsHistory) {
    using linkhistory::LockState;
    int64_t now = 1'700'000'000'000;
    ConsoleMetrics metrics("Rt61P", QualityKind::EbNo, LevelKind::Agc, [&] { return now; });
    linkhistory::ChannelHistory history(0, 1, 100);
    // Each reading is taken at the current time and then the clock moves on by one second.
    auto second = [&](const linkhistory::Reading& r) {
        history.Take(r, now);
        now += 1000;
    };

    ChannelSnapshot c = metrics.FromHistory(history);
    // No reading yet, so the snapshot is not sampled; the channel still shows as 1.
    EXPECT_FALSE(c.sampled);
    EXPECT_EQ(c.channel, 1);

    second(Read(LockState::Searching, false, 0, 0));
    second(Read(LockState::Locked, true, 1000, 0));
    second(Read(LockState::Locked, true, 3000, 1));
    second(Read(LockState::Locked, true, 6000, 4));
    history.Take(Read(LockState::Locked, true, 6000, 4), now);  // commits the last second
    c = metrics.FromHistory(history);
    ASSERT_TRUE(c.sampled);
    EXPECT_TRUE(c.locked);
    // Locked maps to lock state 2 and NoSignal to 0, as the checks below show.
    EXPECT_EQ(c.lockState, 2);
    EXPECT_DOUBLE_EQ(*c.qualityDb, 9.5);
    EXPECT_DOUBLE_EQ(*c.levelVolts, 2.0);
    EXPECT_TRUE(c.testRunning);
    // Counted from the run's first count on: that count only starts the first interval.
    EXPECT_EQ(c.bits, 5000u);
    // The bits are 6000 - 1000 = 5000 from the first count of the run, and the errors are 4 - 0 =
    // 4.
    EXPECT_EQ(c.errors, 4u);
    ASSERT_TRUE(c.berInterval && c.berRun);
    // The last interval covered 6000 - 3000 = 3000 bits with 4 - 1 = 3 errors.
    EXPECT_DOUBLE_EQ(*c.berInterval, 3.0 / 3000);
    // The run ratio is the run's errors over its bits: 4 / 5000.
    EXPECT_DOUBLE_EQ(*c.berRun, 4.0 / 5000);
    const uint64_t restartsBefore = c.restarts;

    // A new test: the card's counters go back, the file's counters restart with them.
    now += 1000;
    // The bit count falls from 6000 to 100, which counts as a restart.
    second(Read(LockState::NoSignal, true, 100, 0));
    second(Read(LockState::NoSignal, true, 700, 0));
    history.Take(Read(LockState::NoSignal, true, 700, 0), now);
    c = metrics.FromHistory(history);
    EXPECT_EQ(c.restarts, restartsBefore + 1);
    // 700 - 100 = 600, because the new run's first count only starts its first interval again.
    EXPECT_EQ(c.bits, 600u);
    EXPECT_EQ(c.errors, 0u);
    EXPECT_FALSE(c.locked);
    EXPECT_EQ(c.lockState, 0);

    // A call without new samples keeps the counters; readings that stopped end the values.
    now += 10'000;
    const ChannelSnapshot stale = metrics.FromHistory(history);
    EXPECT_EQ(stale.bits, c.bits);
    // Ten seconds with no readings clears sampled, but the bits stay as last counted.
    EXPECT_FALSE(stale.sampled);
}

TEST(ConsoleMetrics, ShutDownLeavesAFileSayingDown) {
    testsupport::TempFolder folder("metrics");
    // Owner-only permissions let the writer's folder check accept the temporary folder.
    fs::permissions(folder.Path(), fs::perms::owner_all);
    testsupport::WriteFile(folder / "cfg", "[CommonArea]\r\nMetricsFile=m.prom\r\n");
    ConsoleMetrics metrics("Rt60P", QualityKind::EsNo, LevelKind::Signal);
    metrics.StartUp((folder / "cfg").string(), folder.Path().string());
    metrics.Publish(metrics.Begin(4));
    metrics.ShutDown();
    EXPECT_FALSE(metrics.On());
    const std::string text = testsupport::ReadFile(folder / "m.prom");
    // Whatever was published before, ShutDown leaves a file with up 0 and cards 0.
    EXPECT_NE(text.find("telemetry_console_up{program=\"Rt60P\"} 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("telemetry_console_cards{program=\"Rt60P\"} 0\n"), std::string::npos) << text;
}
