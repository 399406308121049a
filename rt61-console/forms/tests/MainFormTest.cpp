/*
 * GoogleTest cases that drive the main application window against the fake card library and
 * dialogs from GuiTest, inside a scratch folder. Each case builds the window through Start, which
 * switches the refresh thread off. The test then calls Pass01s, Pass05s, Pass1s and Refresh
 * itself, so the read counts in fake depend only on those calls. Setup sends go out from a timer
 * after StartUp returns, so a case calls WaitForSends before it counts setSetupCalls or irigLoads.
 * Files written to the folder (the position file, the configuration, the log and setup files)
 * carry state from one start of the window to the next.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QMenuBar>
#include <QTabWidget>
#include <filesystem>
#include <thread>

#include "GuiTestSupport.h"
#include "inhouse/IniProfile.h"
#include "inhouse/Readability.h"
#include "irig/IrigReaderMmiForm.h"
#include "rt61/TBitsyncLaMmiForm.h"
#include "rt61/TRt61AppMainForm.h"
#include "rt61/TRt61MmiForm.h"
#include "rt61/TRt61SetupMMIForm.h"

using namespace rt61;

namespace {

class MainFormTest : public GuiTest {
protected:
    // Returns only after the start-up sends are out, so every send count a case checks begins from
    // a settled value.
    std::unique_ptr<TRt61AppMainForm> Start() {
        Rt61StartOptions options;
        options.startRefreshThread = false;
        options.libraryPath = libraryPath;
        auto form = std::make_unique<TRt61AppMainForm>(options);
        form->StartUp();
        WaitForSends(*form);
        return form;
    }
    // The start-up (or a recall's, or a window's) setups go out from a timer, 100 ms apart.
    static void WaitForSends(TRt61AppMainForm& form) {
        // qWaitFor keeps processing events, which lets the send timer fire. The 5 s cap turns a
        // queue that never drains into a failed expectation rather than a hung test.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.SetupsPending(); }, 5000));
    }
    QAction* Action(TRt61AppMainForm& form, const char* name) { return form.findChild<QAction*>(name); }
    // Keeps only the message boxes from the recorded dialog calls and joins each as
    // "caption|text", so one string comparison checks both parts, e.g. "INVALID FILE|INVALID SETUP
    // FILE..ABORT LOAD".
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const inhouse::DialogCall& c : dialogs.Calls())
            if (c.kind == inhouse::DialogCall::Kind::Message) out.push_back(c.caption + "|" + c.text);
        return out;
    }
};

}  // namespace

// With three cards, entries run up to Card3 and the title has no SIMULATION suffix. With zero
// cards, the title ends in SIMULATION and entries run only up to Card2. No card window opens on a
// first start.
TEST_F(MainFormTest, SetupMenuListsTheCardsAndTheTitleShowsSimulation) {
    fake->cardCount = 3;
    {
        auto form = Start();
        EXPECT_TRUE(Action(*form, "Card3Setup")->isVisible());
        EXPECT_FALSE(Action(*form, "Card4Setup")->isVisible());
        EXPECT_EQ(form->windowTitle(), "Rt61App  Ver 2.04  ");
        EXPECT_EQ(form->pos(), QPoint(120, 140));
        for (int card = 0; card < 4; ++card) EXPECT_EQ(form->CardWindow(card), nullptr);
    }
    fake->cardCount = 0;
    auto form = Start();
    EXPECT_EQ(form->windowTitle(), "Rt61App  Ver 2.04    SIMULATION");
    EXPECT_TRUE(Action(*form, "Card2Setup")->isVisible());
    EXPECT_FALSE(Action(*form, "Card3Setup")->isVisible());
}

// Without the library no card entry is shown, and exactly one box is raised, captioned FATAL
// ERROR.
TEST_F(MainFormTest, MissingLibraryLeavesNoCardEntries) {
    std::filesystem::remove(libraryPath);
    auto form = Start();
    for (const char* name : {"Card1Setup", "Card2Setup", "Card3Setup", "Card4Setup"})
        EXPECT_FALSE(Action(*form, name)->isVisible());
    ASSERT_EQ(folder.boxes.size(), 1u);
    EXPECT_EQ(folder.boxes[0].caption, "FATAL ERROR");
}

// The first open makes one IRIG load and two setup sends. A second trigger returns the same window
// and sends nothing more.
TEST_F(MainFormTest, CardWindowsOpenOnceAreFreedWhenClosedAndReopenWhereTheyWere) {
    auto form = Start();
    Action(*form, "Card2Setup")->trigger();
    WaitForSends(*form);
    TRt61MmiForm* first = form->CardWindow(1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(fake->irigLoads, 1);
    EXPECT_EQ(fake->setSetupCalls, 2);
    Action(*form, "Card2Setup")->trigger();
    EXPECT_EQ(form->CardWindow(1), first);
    EXPECT_EQ(fake->setSetupCalls, 2);

    first->move(260, 70);  // the whole window on the test screen: kept as it is
    const QPoint place = first->pos();
    first->close();
    // The closed window is expected to be gone only after a 0.1 s pass has run.
    form->Pass01s();
    EXPECT_EQ(form->CardWindow(1), nullptr);
    Action(*form, "Card2Setup")->trigger();
    ASSERT_NE(form->CardWindow(1), nullptr);
    // The reopened window comes back at the place the old one was closed.
    EXPECT_EQ(form->CardWindow(1)->pos(), place);
}

// Checks that each pass reads only what the page on show needs, after two runs of the pass in
// question.
TEST_F(MainFormTest, PassesReadWhatThePagesOnShowNeed) {
    auto form = Start();
    Action(*form, "Card1Setup")->trigger();
    form->Pass1s();
    form->Pass1s();
    EXPECT_EQ(fake->bertReads[0][0] + fake->bertReads[0][1], 0);  // "Setup" page on show
    EXPECT_EQ(fake->voltsReads[0][0], 1);                         // channel 1 copies channel 0's voltages

    // Index 2 shows the page that reads BERT. After two 1 s passes, only channel 1 has one BERT
    // read.
    form->CardWindow(0)->PageControl()->setCurrentIndex(2);
    form->Pass1s();
    form->Pass1s();
    EXPECT_EQ(fake->bertReads[0][1], 1);
    EXPECT_EQ(fake->bertReads[0][0], 0);

    // Only channel 0's quality is read, yet channel 1's model gets the fake's channel 1 PllLocked,
    // as with the voltages. The detector is read once for each channel.
    fake->quality.Channel[1].PllLocked = 1;
    form->Pass05s();
    form->Pass05s();
    EXPECT_EQ(fake->qualityReads[0][0], 1);
    EXPECT_EQ(fake->qualityReads[0][1], 0);
    EXPECT_EQ(form->Model()->Channel(0, 1)->signalQuality.PllLocked, 1);
    EXPECT_EQ(fake->detectorReads[0][0], 1);
    EXPECT_EQ(fake->detectorReads[0][1], 1);
}

TEST_F(MainFormTest, NoPassRunsWhileAChannelIsBusy) {
    auto form = Start();
    Action(*form, "Card1Setup")->trigger();
    // 1050 ms is past the 1 s, 0.5 s and 0.1 s intervals, so every pass is due when Refresh runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));  // every pass is due
    form->Flags().Busy[0][1] = true;
    form->Refresh();
    EXPECT_EQ(fake->voltsReads[0][0] + fake->qualityReads[0][0], 0);
    // While busy, the next pass stays overdue (zero or below) but not by a wild amount. Once the
    // channel is free, a single Refresh runs the reads and the next pass moves into the future.
    EXPECT_GT(form->SecondsUntilNextPass(), -10.0);
    EXPECT_LE(form->SecondsUntilNextPass(), 0.0);
    form->Flags().Busy[0][1] = false;
    form->Refresh();
    EXPECT_EQ(fake->voltsReads[0][0], 1);
    EXPECT_EQ(fake->qualityReads[0][0], 1);
    EXPECT_GT(form->SecondsUntilNextPass(), 0.0);
}

TEST_F(MainFormTest, ExitWritesPositionsAndConfigurationAndTheNextStartRestoresThem) {
    {
        auto form = Start();
        Action(*form, "Card2Setup")->trigger();
        form->CardWindow(1)->move(333, 122);
        form->Model()->Channel(1, 0)->setup.Bitrate = 777777;
        form->Model()->Card(1).irig.Setup.SourceExternal = 1;
        // Closing runs the exit sequence. It writes the position file, the configuration (whose
        // first section is CommonArea) and "PROGRAM END" in the log.
        form->close();
    }
    const std::string pos = folder.File("Rt61Last.pos");
    EXPECT_NE(rt61test::ReadFile(pos).find("Card 2_WasVisible=YES"), std::string::npos);
    EXPECT_NE(rt61test::ReadFile(pos).find("Card 1_WasVisible=NO"), std::string::npos);
    EXPECT_EQ(inhouse::inifile::SectionNames(folder.File("RT61CFG.CFG")).front(), "CommonArea");
    EXPECT_NE(folder.LogText().find("PROGRAM END"), std::string::npos);

    // Reset so the count below holds only the second start's sends.
    fake->setSetupCalls = 0;
    auto form = Start();
    ASSERT_NE(form->CardWindow(1), nullptr);
    EXPECT_TRUE(form->CardWindow(1)->isVisible());
    EXPECT_EQ(form->CardWindow(1)->pos(), QPoint(333, 122));
    EXPECT_EQ(form->CardWindow(0), nullptr);
    EXPECT_EQ(form->Model()->Channel(1, 0)->setup.Bitrate, 777777);
    // The IRIG SourceExternal set in the model before exit reaches the card on the next start.
    EXPECT_EQ(fake->setSetupCalls, 2);  // only the open window's card got its setups
    EXPECT_EQ(fake->lastIrig.SourceExternal, 1);
}

TEST_F(MainFormTest, WindowRememberedOffTheDesktopComesBack) {
    // A remembered position far off the desktop is replaced by 50,50.
    rt61test::WriteFile(folder.File("Rt61Last.pos"), "[Position Area Main]\r\nLeft=99999\r\nTop=99999\r\n");
    auto form = Start();
    EXPECT_EQ(form->pos(), QPoint(50, 50));
}

// A missing file gives one message and one alarm. A good file becomes the setup file name, its
// base name goes into the title, and the configuration records it as LastSetupFile.
TEST_F(MainFormTest, RecallSaveAsAndSave) {
    auto form = Start();
    dialogs.QueueFile(folder.File("missing.RT61"));
    Action(*form, "Recall1")->trigger();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "INVALID FILE|INVALID SETUP FILE..ABORT LOAD");
    EXPECT_EQ(Alarms(), 1);

    const std::string chosen = folder.File("MySetup.RT61");  // not upper-cased on this system
    rt61test::WriteFile(chosen, "[BITSYNC_0_0]\r\nBitrate=4321\r\n");
    dialogs.QueueFile(chosen);
    Action(*form, "Recall1")->trigger();
    EXPECT_EQ(form->SetupFileName(), chosen);
    EXPECT_EQ(form->windowTitle(), "Rt61App  Ver 2.04  MySetup");
    EXPECT_EQ(form->Model()->Channel(0, 0)->setup.Bitrate, 4321);
    EXPECT_NE(rt61test::ReadFile(form->ConfigFileName()).find("LastSetupFile=" + chosen), std::string::npos);

    const std::string other = folder.File("Other.RT61");
    dialogs.QueueFile(other);
    // Save As writes the current model to the new file and makes it the setup file.
    Action(*form, "SaveAs1")->trigger();
    EXPECT_EQ(form->SetupFileName(), other);
    EXPECT_NE(rt61test::ReadFile(other).find("Bitrate=4321"), std::string::npos);

    ASSERT_EQ(chmod(other.c_str(), 0444), 0);
    const std::string before = rt61test::ReadFile(other);
    form->Model()->Channel(0, 0)->setup.Bitrate = 99;
    // The read-only file is left byte for byte as it was and a message is shown, yet the
    // configuration still receives the changed Bitrate.
    Action(*form, "Save1")->trigger();
    EXPECT_EQ(rt61test::ReadFile(other), before);
    EXPECT_EQ(Messages().back(), "Rt61 Application|The file is set to Read Only.  Fix it before saving the file");
    EXPECT_NE(rt61test::ReadFile(form->ConfigFileName()).find("Bitrate=99"), std::string::npos);
}

// A folder in place of the file makes the save fail. The message carries the path and the reason,
// and the file name, title and configuration all stay as they were.
TEST_F(MainFormTest, ASaveThatFailsShowsTheFileAndTheReason) {
    auto form = Start();
    const std::string name = form->SetupFileName();
    const std::string title = form->windowTitle().toStdString();
    const std::string taken = folder.File("TAKEN.RT61");
    std::filesystem::create_directory(taken);  // a folder where the setup file would go
    dialogs.QueueFile(taken);
    Action(*form, "SaveAs1")->trigger();
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "SAVE FAILED|FILE NOT SAVED  " + taken + "\nnot a regular file");
    EXPECT_TRUE(std::filesystem::is_directory(taken));
    // Nothing saved: neither the title nor the configuration names the folder.
    EXPECT_EQ(form->SetupFileName(), name);
    EXPECT_EQ(form->windowTitle().toStdString(), title);
    EXPECT_EQ(rt61test::ReadFile(form->ConfigFileName()).find("TAKEN"), std::string::npos);
}

TEST_F(MainFormTest, MenusAreReadableAndTheClientAreaIsBelowTheMenuBar) {
    auto form = Start();
    // Each problem ReadabilityProblems finds becomes its own failure, so one run lists them all.
    for (const std::string& problem : inhouse::ReadabilityProblems(form.get())) ADD_FAILURE() << problem;
    EXPECT_EQ(form->centralWidget()->size(), QSize(310, 30));
    // The window is exactly the menu bar's hint height plus the 30-pixel client area.
    EXPECT_EQ(form->height(), form->menuBar()->sizeHint().height() + 30);
    EXPECT_EQ(form->width(), 310);
}

// Recall with the card window open: the page on show shows the recalled values at the
// next refresh pass, a page turned to as it is shown, and the setups reach the card.
TEST_F(MainFormTest, RecallReachesEveryShownPanel) {
    auto form = Start();
    Action(*form, "Card1Setup")->trigger();
    WaitForSends(*form);
    TRt61MmiForm* w = form->CardWindow(0);
    ASSERT_NE(w, nullptr);
    w->PageControl()->setCurrentIndex(3);  // "Irig" on show
    const std::string chosen = folder.File("Recalled.RT61");
    rt61test::WriteFile(chosen, "[BITSYNC_0_0]\r\nBitrate=4321\r\nBertEnable=YES\r\n[IRIG_0]\r\nSourceFormat=IRIG A\r\n"
                                "SourceExternal=YES\r\n");
    dialogs.QueueFile(chosen);
    const int sentBefore = fake->setSetupCalls;
    Action(*form, "Recall1")->trigger();
    // One 0.1 s pass paints the page on show with the recalled values before anything is sent.
    form->Pass01s();
    EXPECT_EQ(Text(w->IrigPanel(), "LabelCode"), "IRIG A");
    EXPECT_EQ(Text(w->IrigPanel(), "LabelSource"), "External");
    w->PageControl()->setCurrentIndex(0);
    // A page turned to shows the recalled values at once: 4321 reads "4.32 kBps".
    EXPECT_EQ(Text(w->SetupPanel(0), "LabelBitRate"), "4.32 kBps");
    EXPECT_EQ(Text(w->LinkAnalysisPanel(0), "LabelBertMode"), "Enabled");
    EXPECT_TRUE(w->IrigPanel()->NotLoaded()) << "recalled, not yet sent";
    WaitForSends(*form);
    form->Pass01s();
    // After the sends, "IRIG A" reaches the card as SourceFormat 1. Two more setup sends were
    // made, and both panels lose their NotLoaded label.
    EXPECT_EQ(fake->lastIrig.SourceFormat, 1);
    EXPECT_EQ(fake->setSetupCalls, sentBefore + 2);
    EXPECT_FALSE(Shown(w->IrigPanel(), "LabelNotLoaded"));
    EXPECT_FALSE(Shown(w->SetupPanel(0), "LabelNotLoaded"));
}

// The start-up sends wait 100 ms before each channel's setup, from a timer: the GUI
// thread is free in between.
TEST_F(MainFormTest, StartUpSendsFromATimerInTheCardOrder) {
    // Only card 2 is marked visible, so start-up opens that window and sends only its card's
    // setups.
    rt61test::WriteFile(folder.File("Rt61Last.pos"), "[Card Position Area CardNum_1]\r\nCard 2_WasVisible=YES\r\n");
    Rt61StartOptions options;
    options.startRefreshThread = false;
    options.libraryPath = libraryPath;
    TRt61AppMainForm form(options);
    form.StartUp();
    // StartUp returns with sends still pending and none made, which leaves the GUI thread free.
    EXPECT_TRUE(form.SetupsPending()) << "StartUp returns before the sends";
    EXPECT_EQ(fake->setSetupCalls, 0);
    WaitForSends(form);
    EXPECT_EQ(fake->irigLoads, 1);
    EXPECT_EQ(fake->setSetupCalls, 2);
    EXPECT_EQ(fake->lastSetupCard, 1);
    // The last send goes to card index 1, channel 1, the end of that card's channel order.
    EXPECT_EQ(fake->lastSetupChannel, 1);
}

TEST_F(MainFormTest, ASetupTheCardRefusesKeepsNotLoadedAndIsLogged) {
    auto form = Start();
    Action(*form, "Card1Setup")->trigger();
    WaitForSends(*form);
    TRt61MmiForm* w = form->CardWindow(0);
    // With a result of 0 the fake refuses every setup. Both channel panels then keep NotLoaded,
    // and the log names the card and channel counted from 1.
    fake->bitsyncResult = 0;
    const std::string chosen = folder.File("TooFast.RT61");
    rt61test::WriteFile(chosen, "[BITSYNC_0_0]\r\nBitrate=30000000\r\n");
    dialogs.QueueFile(chosen);
    Action(*form, "Recall1")->trigger();
    WaitForSends(*form);
    form->Pass01s();
    EXPECT_TRUE(Shown(w->SetupPanel(0), "LabelNotLoaded"));
    EXPECT_TRUE(Shown(w->SetupPanel(1), "LabelNotLoaded"));
    EXPECT_NE(folder.LogText().find("RT61 Card 1 Channel 1 setup NOT LOADED: the card library returned 0"),
              std::string::npos);
}
