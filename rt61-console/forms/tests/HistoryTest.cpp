// The console's link history: recorded by the program from the refresh's reads, shown
// by the card windows' last tab, exported from the File menu, written automatically when
// the configuration file asks.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QTabWidget>
#include <filesystem>
#include <sstream>

#include "GuiTestSupport.h"
#include "TRt61AppMainForm.h"
#include "TRt61MmiForm.h"
#include "linkhistory/HistoryCsv.h"
#include "linkhistory/HistoryPage.h"
#include "progrt61class.h"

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
         "1,1,2023-11-14T22:13:20Z,001:00:00:00.500," + locked + "1,,,,,1,live\r\n"
         "1,2,2023-11-14T22:13:20Z,001:00:00:00.500,6,0,0,0,0,,,0,,,,,0,live\r\n"
         "2,1,2023-11-14T22:13:20Z,001:00:00:00.500," + locked + "0,,,,,0,live\r\n"
         "1,1,2023-11-14T22:13:21Z,001:00:00:00.500," + locked + "1,1000000,10,1.0000e-05,1.0000e-05,0,live\r\n"
         "1,2,2023-11-14T22:13:21Z,001:00:00:00.500,0,0,0,0,0,12.50,1.250,0,,,,,0,live\r\n"
         "2,1,2023-11-14T22:13:21Z,001:00:00:00.500," + locked + "0,,,,,0,live\r\n"
         "1,1,2023-11-14T22:13:22Z,001:00:00:00.500," + locked + "1,1000000,30,3.0000e-05,2.0000e-05,0,live\r\n"
         "1,2,2023-11-14T22:13:22Z,001:00:00:00.500,0,0,0,0,0,12.50,1.250,0,,,,,0,live\r\n"
         "2,1,2023-11-14T22:13:22Z,001:00:00:00.500," + locked + "0,,,,,0,live\r\n"},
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

}  // namespace
