// The console's link history: recorded by the program from the refresh's reads, shown
// by the card windows' last tab, exported from the File menu, written automatically when
// the configuration file asks.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "GuiTestSupport.h"
#include "linkhistory/HistoryCsv.h"
#include "linkhistory/HistoryPage.h"
#include "rt61/TRt61AppMainForm.h"
#include "rt61/TRt61MmiForm.h"
#include "rt61/progrt61class.h"
#include "rt61sim/Rt61Simulator.h"
#include "testsupport/Files.h"

using namespace rt61;

namespace {

constexpr int64_t kStartMs = 1'700'000'000'000;  // 2023-11-14T22:13:20Z

class HistoryTest : public GuiTest {
protected:
    std::unique_ptr<TRt61AppMainForm> Start() {
        Rt61StartOptions options;
        options.startRefreshThread = false;
        options.libraryPath = libraryPath;
        options.historyClock = [this] { return nowMs; };
        auto form = std::make_unique<TRt61AppMainForm>(options);
        form->StartUp();
        return form;
    }
    // One second of refresh: both half-second passes, as the dispatcher runs them.
    void Second(TRt61AppMainForm& form) {
        form.Pass05s();
        nowMs += 500;
        form.Pass05s();
        nowMs += 500;
    }
    const linkhistory::HistoryRing& Ring(TRt61AppMainForm& form, int card, int channel) {
        return form.History().Book().Channel(card, channel).Ring();
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    int64_t nowMs = kStartMs;
};

TEST_F(HistoryTest, RecordsFromStartUpAndAReopenedWindowShowsTheSameSecondsOnce) {
    fake->quality.Channel[0].PllLocked = 1;
    auto form = Start();
    for (int s = 0; s < 3; ++s) Second(*form);
    // No window is open: the program records all the same, both channels of both cards.
    EXPECT_EQ(Ring(*form, 0, 0).Size(), 2u);  // the third second commits with the next reading
    EXPECT_EQ(Ring(*form, 1, 1).Size(), 2u);
    EXPECT_EQ(Ring(*form, 0, 0).At(0).lock, linkhistory::LockState::Locked);
    EXPECT_EQ(Ring(*form, 0, 1).At(0).lock, linkhistory::LockState::NoSignal);
    EXPECT_EQ(Ring(*form, 0, 0).At(0).irigSecond, 86400u);  // the card's IRIG time

    form->findChild<QAction*>("Card1Setup")->trigger();
    TRt61MmiForm* window = form->CardWindow(0);
    ASSERT_NE(window, nullptr);
    QTabWidget* tabs = window->PageControl();
    ASSERT_EQ(tabs->count(), 5);
    const QStringList expected{"Setup", "Link Analysis 1", "Link Analysis 2", "Irig", "History"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tabs->tabText(i), expected[i]);
    Second(*form);
    window->close();
    QCoreApplication::processEvents();
    Second(*form);
    form->findChild<QAction*>("Card1Setup")->trigger();
    window = form->CardWindow(0);
    ASSERT_NE(window, nullptr);
    auto* page = window->findChild<linkhistory::HistoryPage*>();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Channels().size(), 2u);
    EXPECT_EQ(page->Channels()[0], &form->History().Book().Channel(0, 0));
    Second(*form);
    form->ShutDown();

    const linkhistory::HistoryRing& ring = Ring(*form, 0, 0);
    ASSERT_EQ(ring.Size(), 6u);  // one sample for each second the program ran
    for (std::size_t i = 0; i < ring.Size(); ++i) EXPECT_EQ(ring.At(i).hostSecond, kStartMs / 1000 + i);
}

// The History tab on show takes each second as the refresh records it, with no timer of
// its own; on another tab it takes nothing.
TEST_F(HistoryTest, TheShownHistoryTabTakesEachSecondAsItIsRecorded) {
    fake->quality.Channel[0].PllLocked = 1;
    auto form = Start();
    Second(*form);  // the first second is still in progress
    form->findChild<QAction*>("Card1Setup")->trigger();
    TRt61MmiForm* window = form->CardWindow(0);
    ASSERT_NE(window, nullptr);
    auto* page = window->findChild<linkhistory::HistoryPage*>();
    ASSERT_NE(page, nullptr);
    linkhistory::HistoryChart* chart = page->Chart(0);
    window->PageControl()->setCurrentWidget(page);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    ASSERT_EQ(chart->ColumnsPainted(), 0);

    // The pass that starts a second commits the one before: the chart takes it at once
    // and paints it.
    form->Pass05s();
    nowMs += 500;
    EXPECT_EQ(chart->SamplesWalked(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(chart->ColumnsPainted(), 1);
    form->Pass05s();
    nowMs += 500;

    window->PageControl()->setCurrentIndex(0);
    chart->Refresh();
    ASSERT_EQ(chart->SamplesWalked(), 0u);
    form->Pass05s();  // commits the next second
    EXPECT_EQ(chart->SamplesWalked(), 0u);
}

// The CSV bytes of a scripted run: a card with both channels and a test running on the
// first, a card whose second channel is absent, the refresh starting half a second into
// a second (the second channel not read yet); and a run with no cards (simulate mode).
TEST_F(HistoryTest, AScriptedRunGivesTheseCsvBytes) {
    struct Case {
        const char* name;
        int32_t cards;
        std::string rows;
    };
    const std::string locked = "2,1,1,0,0,12.50,1.250,";
    const std::vector<Case> cases = {
        {"cards", 2,
         "1,1,2023-11-14T22:13:20Z,001:00:00:00.500," + locked +
             "1,,,,,1,live\r\n"
             "1,2,2023-11-14T22:13:20Z,001:00:00:00.500,6,0,0,0,0,,,0,,,,,0,live\r\n"
             "2,1,2023-11-14T22:13:20Z,001:00:00:00.500," +
             locked +
             "0,,,,,0,live\r\n"
             "1,1,2023-11-14T22:13:21Z,001:00:00:00.500," +
             locked +
             "1,1000000,10,1.0000e-05,1.0000e-05,0,live\r\n"
             "1,2,2023-11-14T22:13:21Z,001:00:00:00.500,0,0,0,0,0,12.50,1.250,0,,,,,0,live\r\n"
             "2,1,2023-11-14T22:13:21Z,001:00:00:00.500," +
             locked +
             "0,,,,,0,live\r\n"
             "1,1,2023-11-14T22:13:22Z,001:00:00:00.500," +
             locked +
             "1,1000000,30,3.0000e-05,2.0000e-05,0,live\r\n"
             "1,2,2023-11-14T22:13:22Z,001:00:00:00.500,0,0,0,0,0,12.50,1.250,0,,,,,0,live\r\n"
             "2,1,2023-11-14T22:13:22Z,001:00:00:00.500," +
             locked + "0,,,,,0,live\r\n"},
        {"no cards", 0,
         "1,1,2023-11-14T22:13:20Z,,,,,,,,,,,,,,,simulate-mode\r\n"
         "1,2,2023-11-14T22:13:20Z,,,,,,,,,,,,,,,simulate-mode\r\n"
         "2,1,2023-11-14T22:13:20Z,,,,,,,,,,,,,,,simulate-mode\r\n"
         "2,2,2023-11-14T22:13:20Z,,,,,,,,,,,,,,,simulate-mode\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rt61test::WriteFile(folder.File("RT61CFG.CFG"), "[CommonArea]\r\nAutoHistoryCsv=YES\r\n");
        for (const char* name : {"Rt61PHistory_Card2_Ch1.csv", "Rt61PHistory_Card2_Ch2.csv"})
            std::filesystem::remove(folder.File(name));
        fake->cardCount = c.cards;
        fake->secondPresent[1] = 0;  // card 2 has one channel
        fake->quality.Channel[0].PllLocked = 1;
        fake->quality.Channel[0].SignalAboveThreshold = 1;
        fake->detector.EbNo = 12.5;
        fake->detector.AgcThreshold = 1.25;
        nowMs = kStartMs + 500;
        auto form = Start();
        if (c.cards > 0) form->Model()->Channel(0, 0)->setup.BertEnable = 1;
        const int seconds = c.cards > 0 ? 3 : 1;  // the last second is still in progress
        for (int s = 1; s <= seconds; ++s) {
            fake->bert.BitsCounted = 1e6 * s;
            fake->bert.ErrorCount = s < 3 ? 10.0 * (s - 1) : 40.0;
            Second(*form);
        }
        const std::string target = folder.File("Pass.csv");
        dialogs.QueueFile(target);
        form->findChild<QAction*>("ExportHistory1")->trigger();
        EXPECT_EQ(rt61test::ReadFile(target), linkhistory::CsvHeader() + c.rows);
        form->ShutDown();
        // No file for the absent channel; the present one has every second.
        EXPECT_EQ(std::filesystem::exists(folder.File("Rt61PHistory_Card2_Ch1.csv")), true);
        EXPECT_EQ(std::filesystem::exists(folder.File("Rt61PHistory_Card2_Ch2.csv")), c.cards == 0);
    }
}

TEST_F(HistoryTest, ExportWritesEveryChannelToTheChosenFile) {
    auto form = Start();
    for (int s = 0; s < 3; ++s) Second(*form);
    const std::string target = folder.File("Pass.csv");
    dialogs.QueueFile(target);
    form->findChild<QAction*>("ExportHistory1")->trigger();
    const std::vector<std::string> lines = Lines(rt61test::ReadFile(target));
    ASSERT_EQ(lines.size(), 1u + 4u * 2u);  // header, two cards of two channels, two seconds
    EXPECT_EQ(lines[0] + "\n", linkhistory::CsvHeader());
    EXPECT_EQ(lines[1].rfind("1,1,2023-11-14T22:13:20Z,001:00:00:00.500,", 0), 0u) << lines[1];
}

TEST_F(HistoryTest, TheConfigurationFilesSwitchWritesACsvPerChannelAndSurvivesItsSave) {
    struct Case {
        const char* config;
        bool written;
    };
    for (const Case& c :
         {Case{"[CommonArea]\r\nAutoHistoryCsv=YES\r\n", true}, Case{"[CommonArea]\r\nAutoHistoryCsv=NO\r\n", false}}) {
        rt61test::WriteFile(folder.File("RT61CFG.CFG"), c.config);
        const std::string csv = folder.File("Rt61PHistory_Card2_Ch2.csv");
        std::filesystem::remove(csv);
        auto form = Start();
        for (int s = 0; s < 3; ++s) Second(*form);
        form->ShutDown();
        EXPECT_EQ(std::filesystem::exists(csv), c.written) << c.config;
        const std::string config = rt61test::ReadFile(folder.File("RT61CFG.CFG"));
        EXPECT_EQ(config.find("AutoHistoryCsv=YES") != std::string::npos, c.written) << config;
        if (c.written) {
            EXPECT_EQ(Lines(rt61test::ReadFile(csv)).size(), 1u + 3u);  // flushed at exit
        }
    }
}

TEST(HistoryReading, Rt61FlagsMapOntoTheLockScale) {
    struct Case {
        uint8_t pll, signal;
        linkhistory::LockState want;
    };
    for (const Case c : {Case{1, 1, linkhistory::LockState::Locked}, Case{2, 0, linkhistory::LockState::Locked},
                         Case{0, 1, linkhistory::LockState::Searching}, Case{0, 0, linkhistory::LockState::NoSignal}}) {
        devapi::Rt61SignalQuality q{};
        q.PllLocked = c.pll;
        q.SignalAboveThreshold = c.signal;
        devapi::Rt61DetectorStatus d{};
        d.EbNo = 17.5;
        d.AgcThreshold = 1.25;
        devapi::Rt61BertStatus b{};
        b.BitsCounted = 123;
        const linkhistory::Reading r = HistoryReading(q, d, b, true, 5.0);
        EXPECT_EQ(r.lock, c.want) << int(c.pll) << int(c.signal);
        EXPECT_EQ(r.flags & linkhistory::kFlagSignalAboveThreshold,
                  c.signal ? linkhistory::kFlagSignalAboveThreshold : 0);
        EXPECT_EQ(r.ebNoDb, 17.5);
        EXPECT_EQ(r.agcVolts, 1.25);
        EXPECT_EQ(r.bitsCounted, 123.0);
    }
}

std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        if (!line.empty() && line.back() == ',') fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

// A scripted run of the Rt61 substitute library, read as the console reads it, through
// the recorder into CSV: the loop locks, the test counts, a setup reload drops the lock
// and restarts the counters.
TEST(HistorySimulatorRun, LockCountsAndAReloadShowInTheCsv) {
    testsupport::TempFolder folder;
    // Every library call moves simulated time 125 ms; the script makes four calls per
    // 500 ms refresh, so simulated and scripted host time advance together.
    testsupport::WriteFile(
        folder / "RT61SIM.INI",
        "[Simulator]\r\nCards=1\r\nSeed=3\r\nClockStepMs=125\r\nLockDelayMs=1000\r\nForcedErrorRate=0.0001\r\n");
    rt61sim::Rt61Simulator sim(folder.Path());
    int32_t cards = 0, first[8] = {}, second[8] = {};
    ASSERT_EQ(sim.Open(nullptr, &cards, first, second), 0);
    ASSERT_EQ(cards, 1);

    devapi::Rt61BitsyncSetup setup{};
    setup.InputSelect = 3;  // internal PRN source
    setup.Bitrate = 1'000'000;
    setup.LoopBw = 3;
    setup.BertPatternSelect = 11;
    setup.BertEnable = 1;
    setup.BertForceError = 1;
    setup.BertUserPatLengthMinus1 = 31;
    ASSERT_NE(sim.SetSetup(0, 0, &setup), 0);

    linkhistory::HistoryBook book(1000);
    const int64_t t0 = 1'700'000'000'000;
    for (int tick = 0; tick < 20; ++tick) {
        if (tick == 12) {  // "Re Load": re-acquire, counters restart
            ASSERT_NE(sim.SetSetup(0, 0, &setup), 0);
        }
        devapi::Rt61SignalQualityBlock block{};
        devapi::Rt61DetectorStatus detector{};
        devapi::Rt61BertStatus bert{};
        double irig = 0.0;
        ASSERT_NE(sim.ReadSignalQuality(0, 0, &block), 0);
        ASSERT_NE(sim.ReadDetector(0, 0, &detector), 0);
        ASSERT_NE(sim.ReadBert(0, 0, &bert), 0);
        ASSERT_EQ(sim.GetIrigNowtime(0, &irig), 0);
        linkhistory::Reading reading = HistoryReading(block.Channel[0], detector, bert, setup.BertEnable, irig);
        reading.countsRead = true;
        book.Channel(0, 0).Take(reading, t0 + tick * 500);
    }
    book.FlushAll();
    sim.Close();

    const std::string path = folder / "export.csv";
    ASSERT_EQ(linkhistory::WriteHistoryCsv(path, {{0, 0, &book.Channel(0, 0).Ring()}}), "");
    const auto rows = ParseCsv(testsupport::ReadFile(path));
    ASSERT_EQ(rows.size(), 11u);  // header + 10 seconds
    const std::vector<std::string>& header = rows[0];
    const auto col = [&](const char* name) {
        const auto it = std::find(header.begin(), header.end(), name);
        EXPECT_NE(it, header.end()) << name;
        return static_cast<std::size_t>(it - header.begin());
    };
    for (std::size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), header.size()) << "row " << r;
        EXPECT_EQ(rows[r][col("IrigTime")].size(), 16u) << "row " << r;
        EXPECT_EQ(rows[r][col("HostTime")], "2023-11-14T22:13:2" + std::to_string(r - 1) + "Z");
    }
    const auto locked = [&](std::size_t r) { return rows[r][col("Locked")] == "1"; };
    const auto bits = [&](std::size_t r) { return std::atof(rows[r][col("Bits")].c_str()); };
    // Locks a second after the setup; the reload in the seventh second drops it again.
    EXPECT_FALSE(locked(1));
    EXPECT_EQ(rows[1][col("LockState")], "1");  // a signal, still acquiring
    for (std::size_t r : {3u, 4u, 5u, 6u, 9u, 10u}) EXPECT_TRUE(locked(r)) << "row " << r;
    EXPECT_FALSE(locked(7));
    EXPECT_GT(std::atof(rows[4][col("EbNoDb")].c_str()), 15.0);
    EXPECT_EQ(rows[7][col("LockState")], "1");
    EXPECT_NEAR(std::atof(rows[4][col("AgcVolts")].c_str()), 1.25, 0.2);

    // Counting at the bit rate while in sync; the reload restarts the counters.
    EXPECT_EQ(rows[1][col("BertRestart")], "1");
    for (std::size_t r : {4u, 5u, 6u}) EXPECT_NEAR(bits(r), 1e6, 1e4) << "row " << r;
    int restarts = 0;
    for (std::size_t r = 7; r <= 8; ++r) restarts += rows[r][col("BertRestart")] == "1";
    EXPECT_EQ(restarts, 1);
    const double cumulative = std::atof(rows[6][col("BerCumulative")].c_str());
    EXPECT_GT(cumulative, 0.5e-4);
    EXPECT_LT(cumulative, 2e-4);
}

}  // namespace
