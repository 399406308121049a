// The console's link history: recorded by the program once a second whether or not the
// card window is open, shown by the card windows' last tab, exported from the File menu,
// written automatically when the configuration file asks.
#include <gtest/gtest.h>

#include "testsupport/Files.h"

#include <QAction>
#include <QCoreApplication>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <sstream>

#include "TestSupport.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/ScriptedDialogs.h"
#include "linkhistory/HistoryCsv.h"
#include "linkhistory/HistoryPage.h"
#include "rt63/Rt63HistoryReader.h"
#include "rt63/TRt63AppMainForm.h"
#include "rt63/TRt63MmiForm.h"
#include "rt63/pollbitsyncrt63statusclass.h"

using namespace rt63;
using namespace rt63test;

namespace {

constexpr int64_t kStartMs = 1'700'000'000'000;  // 2023-11-14T22:13:20Z

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fake().Reset();
        ThePollCounters().Reset();
        ProgramClosing.store(false);
        temp = std::make_unique<testsupport::TempFolder>("rt63hist");
        folder = temp->Path().string();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        std::filesystem::create_symlink(FakeDll(), folder + "/RT63DLL.so");
    }
    void TearDown() override {
        form.reset();
        ProgramClosing.store(false);
        std::filesystem::current_path(previous);
        temp.reset();
    }
    TRt63AppMainForm& Start() {
        form = std::make_unique<TRt63AppMainForm>([this] { return nowMs; });
        form->Timer5Hz->stop();  // the test runs the ticks
        form->show();
        return *form;
    }
    // One second of the 5 Hz timer.
    void Second() {
        for (int tick = 0; tick < 5; ++tick) {
            form->Timer5HzTimer();
            nowMs += 200;
        }
    }
    const linkhistory::HistoryRing& Ring(int card) { return form->History().Book().Channel(card, 0).Ring(); }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::unique_ptr<testsupport::TempFolder> temp;
    std::string folder;
    std::filesystem::path previous;
    inhouse::ScriptedDialogs dialogs;
    inhouse::ScopedDialogsService scoped{dialogs};
    std::unique_ptr<TRt63AppMainForm> form;
    int64_t nowMs = kStartMs;
};

TEST_F(HistoryTest, RecordsFromStartUpAndAReopenedWindowShowsTheSameSecondsOnce) {
    Start();
    Second();
    Fake().lockStatus = 0;  // the lock drops while no window is open
    Second();
    Fake().lockStatus = 2;
    Second();
    ASSERT_EQ(Ring(0).Size(), 2u);  // the third second commits with the next reading
    EXPECT_EQ(Ring(0).At(0).lock, linkhistory::LockState::Locked);
    EXPECT_EQ(Ring(0).At(1).lock, linkhistory::LockState::NoSignal);
    EXPECT_TRUE(Ring(1).At(0).HasIrigTime());

    form->OpenCardWindow(0);
    TRt63MmiForm* window = form->CardWindow(0);
    ASSERT_NE(window, nullptr);
    QTabWidget* tabs = window->PageControl();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Setup");
    EXPECT_EQ(tabs->tabText(1), "Link Analysis");
    EXPECT_EQ(tabs->tabText(2), "History");
    Second();
    window->close();
    QCoreApplication::processEvents();
    Second();
    form->OpenCardWindow(0);
    window = form->CardWindow(0);
    ASSERT_NE(window, nullptr);
    auto* page = window->findChild<linkhistory::HistoryPage*>();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Channels().size(), 1u);
    EXPECT_EQ(page->Channels()[0], &form->History().Book().Channel(0, 0));
    Second();
    form->ShutDown();

    const linkhistory::HistoryRing& ring = Ring(0);
    ASSERT_EQ(ring.Size(), 6u);  // one sample for each second the program ran
    for (std::size_t i = 0; i < ring.Size(); ++i) EXPECT_EQ(ring.At(i).hostSecond, kStartMs / 1000 + i);
}

TEST_F(HistoryTest, LinkAnalysisValuesAreTakenWhileTheWindowPollsThem) {
    Start();
    form->OpenCardWindow(0);
    TRt63MmiForm* window = form->CardWindow(0);
    window->PageControl()->setCurrentIndex(1);
    // The poll's thread reads on its own time, woken once a second: run seconds until the
    // history has the Es/No it read.
    const linkhistory::HistoryRing& ring = Ring(0);
    for (int s = 0; s < 20 && (ring.Empty() || !ring.Newest().HasEbNo()); ++s) {
        Second();
        QTest::qWait(50);  // the poll's repaint request reaches the window
    }
    ASSERT_GE(ring.Size(), 2u);
    // Nothing before the window's polls had read every value: no stale or default Es/No.
    EXPECT_FALSE(ring.At(0).HasEbNo());
    ASSERT_TRUE(ring.Newest().HasEbNo());
    EXPECT_DOUBLE_EQ(ring.Newest().EbNoDb(), 12.0);
    EXPECT_FALSE(Ring(1).Newest().HasEbNo());  // card 2 has no window
}

// The History tab on show takes each second as the reader brings it, with no timer of its
// own; a tick that brought no reading, or a page on another tab, takes nothing.
TEST_F(HistoryTest, TheShownHistoryTabTakesEachSecondAsItIsRecorded) {
    Start();
    Second();  // the first second is still in progress
    form->OpenCardWindow(0);
    TRt63MmiForm* window = form->CardWindow(0);
    ASSERT_NE(window, nullptr);
    auto* page = window->findChild<linkhistory::HistoryPage*>();
    ASSERT_NE(page, nullptr);
    linkhistory::HistoryChart* chart = page->Chart(0);
    window->PageControl()->setCurrentWidget(page);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    ASSERT_EQ(chart->ColumnsPainted(), 0);

    // The reading of a new second commits the one before: the chart takes it at once and
    // paints it.  The ticks that bring nothing leave it alone.
    form->Timer5HzTimer();
    nowMs += 200;
    EXPECT_EQ(chart->SamplesWalked(), 1u);
    for (int tick = 1; tick < 5; ++tick, nowMs += 200) form->Timer5HzTimer();
    EXPECT_EQ(chart->SamplesWalked(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(chart->ColumnsPainted(), 1);

    window->PageControl()->setCurrentIndex(0);
    chart->Refresh();
    ASSERT_EQ(chart->SamplesWalked(), 0u);
    Second();
    EXPECT_EQ(chart->SamplesWalked(), 0u);
}

// The CSV bytes of a scripted run of the history's reader: card 1's link analysis polled
// every other second with its test on, card 2 with no window; a Ctrl+Z stretch in the
// middle while the polls' copy still holds an old test's counts.
TEST_F(HistoryTest, AScriptedReaderRunGivesTheseCsvBytes) {
    progrt63class model(folder + "/RT63DLL.so");
    ASSERT_TRUE(model.DllLoaded());
    model.EditSetup(0, [](Rt63BitsyncSetup& s) { s.BerTestingEnabled = 1; });
    Rt63HistoryReader reader(model, [this] { return nowMs; });
    reader.SetWindowState(0, false, true);
    // What the card window's polling thread leaves after a whole link-analysis read.
    const auto poll = [&](uint32_t bits, uint32_t errors) {
        Rt63BitsyncStatus status = model.Status(0);
        status.estimatedEsNo = 12.0;
        status.signalVoltage = 2.5;
        status.operationalStatus[0] = status.operationalStatus[2] = 1;
        status.linkAnalysisStatus[0] = 0;
        status.linkAnalysisBitCount = bits;
        status.linkAnalysisErrorCount = errors;
        model.SetStatus(0, status);
        PollCounters& counters = ThePollCounters();
        counters.linkReadsDone[0].store(counters.linkReadsStarted[0].fetch_add(1) + 1);
    };
    struct Step {
        std::function<void()> before;
        std::string card1, card2;  // the rows after the host time
    };
    const std::string irig = "001:00:00:00.500,";
    const std::string values = irig + "2,1,1,1,1,12.00,2.500,1,";
    const std::string noLink = irig + "2,1,0,0,0,,,";
    const std::string simulated = ",,,,,,,,,,,,,,simulate-mode";
    const std::vector<Step> steps = {
        {[] {}, noLink + "1,,,,,0,live", noLink + "0,,,,,0,live"},  // polled before this opening: not taken
        {[&] { poll(1'000'000, 0); }, values + ",,,,1,live", noLink + "0,,,,,0,live"},
        {[] {}, values + ",,,,0,live", noLink + "0,,,,,0,live"},
        {[&] { poll(3'000'000, 20); }, values + "2000000,20,1.0000e-05,1.0000e-05,0,live", noLink + "0,,,,,0,live"},
        {[] {}, values + ",,1.0000e-05,1.0000e-05,0,live", noLink + "0,,,,,0,live"},
        {[&] { poll(5'000'000, 20); }, values + "2000000,0,0.0000e+00,5.0000e-06,0,live", noLink + "0,,,,,0,live"},
        {[&] { model.SetSimulate(true); }, simulated, simulated},
        {[&] { poll(21'971'968, 9434); }, simulated, simulated},  // the model's invented poll
        {[&] { model.SetSimulate(false); }, noLink + "1,,,,,0,live", noLink + "0,,,,,0,live"},
        {[&] { poll(7'000'000, 30); }, values + ",,,,1,live", noLink + "0,,,,,0,live"},
        {[&] { poll(8'000'000, 40); }, values + "1000000,10,1.0000e-05,1.0000e-05,0,live", noLink + "0,,,,,0,live"},
    };
    linkhistory::HistoryBook book(100);
    std::string want = linkhistory::CsvHeader();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].before();
        reader.ReadOnce();
        nowMs += 1000;
        for (const CardReading& taken : reader.TakeReadings())
            book.Channel(taken.card, 0).Take(taken.reading, taken.hostMs);
        const std::string second = "2023-11-14T22:13:" + std::to_string(20 + i) + "Z,";
        want += "1,1," + second + steps[i].card1 + "\r\n" + "2,1," + second + steps[i].card2 + "\r\n";
    }
    book.FlushAll();
    EXPECT_EQ(linkhistory::FormatHistoryCsv({{0, 0, &book.Channel(0, 0).Ring()}, {1, 0, &book.Channel(1, 0).Ring()}}),
              want);
}

// Ctrl+Z in the program: every card's seconds are marked simulated, windows or not, and
// none carries a lock state or a value.
TEST_F(HistoryTest, CtrlZSecondsAreMarkedNotRecordedAsReadings) {
    Start();
    form->OpenCardWindow(0);
    Second();
    form->ToggleSimulate();
    ASSERT_TRUE(form->Model()->Simulate());
    Second();
    Second();
    form->ToggleSimulate();
    Second();
    form->ShutDown();
    for (int card = 0; card < 2; ++card) {
        const linkhistory::HistoryRing& ring = Ring(card);
        ASSERT_EQ(ring.Size(), 4u) << card;
        const std::vector<bool> simulated = {false, true, true, false};
        for (std::size_t i = 0; i < ring.Size(); ++i) {
            EXPECT_EQ(ring.At(i).Has(linkhistory::kFlagSimulateMode), simulated[i]) << card << " " << i;
            if (simulated[i]) {
                EXPECT_EQ(ring.At(i).lock, linkhistory::LockState::Unknown);
                EXPECT_FALSE(ring.At(i).HasEbNo());
            } else {
                EXPECT_EQ(ring.At(i).lock, linkhistory::LockState::Locked);
            }
        }
    }
}

TEST_F(HistoryTest, ExportAndTheConfigurationFilesSwitch) {
    WriteFile(folder + "/RT60PCFG.CFG", "[CommonArea]\r\nAutoHistoryCsv=YES\r\n");
    Start();
    for (int s = 0; s < 3; ++s) Second();
    const std::string target = folder + "/Pass.csv";
    dialogs.QueueFile(target);
    form->findChild<QAction*>("ExportHistory1")->trigger();
    const std::vector<std::string> lines = Lines(ReadFile(target));
    ASSERT_EQ(lines.size(), 1u + 2u * 2u);  // header, two cards, two seconds
    EXPECT_EQ(lines[0] + "\n", linkhistory::CsvHeader());
    EXPECT_EQ(lines[1].rfind("1,1,2023-11-14T22:13:20Z,", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("2,1,2023-11-14T22:13:20Z,", 0), 0u) << lines[2];

    form->ShutDown();
    EXPECT_EQ(Lines(ReadFile(folder + "/Rt60PHistory_Card2_Ch1.csv")).size(), 1u + 3u);
    EXPECT_NE(ReadFile(folder + "/RT60PCFG.CFG").find("AutoHistoryCsv=YES"), std::string::npos);
}

}  // namespace
