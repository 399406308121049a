// Card window, bitsync panel, link-analysis panel and main window, offscreen.
#include <gtest/gtest.h>

#include "testsupport/Files.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/QtDialogsService.h"
#include "inhouse/Readability.h"
#include "inhouse/ScriptedDialogs.h"
#include "inhouse/ShapeWidget.h"
#include "irig/IrigReaderMmiForm.h"
#include "platform/Sound.h"
#include "rt63/TBitsyncLaMmiForm.h"
#include "rt63/TBitsyncMmiForm.h"
#include "rt63/TRt63AppMainForm.h"
#include "rt63/TRt63MmiForm.h"

using namespace rt63;
using namespace rt63test;

namespace {

using inhouse::ReadabilityProblems;
using inhouse::ScopedDialogsService;
using inhouse::ScriptedDialogs;
using inhouse::ShapeWidget;
using inhouse::WidthForTitle;

template <class T>
T* Find(QObject* root, const char* name) {
    // If nothing matches, a non-fatal failure naming the object is recorded and null comes back,
    // so the test goes on.
    T* found = root->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Text and Brush read a QLabel's text and a ShapeWidget's fill colour by object name through Find;
// they dereference its result without a check.
QString Text(QObject* root, const char* name) { return Find<QLabel>(root, name)->text(); }
uint32_t Brush(QObject* root, const char* name) { return Find<ShapeWidget>(root, name)->BrushColor(); }

void Pick(QMenu* menu, const QString& actionName) {
    // Triggering the action stands in for the operator's menu pick. Only the first action with a
    // matching objectName fires. No match records a failure without stopping the test.
    for (QAction* a : menu->actions())
        if (a->objectName() == actionName) {
            a->trigger();
            return;
        }
    ADD_FAILURE() << "no entry " << actionName.toStdString();
}

// Counts the recorded tones of frequency f. The record keeps tones from earlier steps, so tests
// compare a count taken before a step with one taken after it.
int Count(const std::vector<unsigned>& tones, unsigned f) { return int(std::count(tones.begin(), tones.end(), f)); }

// A card window on a scripted library, built the way the main window builds one.
class CardWindowTest : public ::testing::Test {
protected:
    // Each test starts from a reset scripted library and reset poll counters, with the closing
    // flag cleared. It also gets a fresh model on the scripted library, which the console points
    // at without owning it.
    void SetUp() override {
        Fake().Reset();
        ThePollCounters().Reset();
        ProgramClosing.store(false);
        model = std::make_unique<progrt63class>(FakeDll());
        console.model = model.get();
    }
    void TearDown() override {
        // The window goes first, while the console and model it was built on still exist.
        window.reset();
        ProgramClosing.store(false);
    }
    // Build runs before show and before any panel accessor is used. card is zero-based and shown
    // one higher, so the default 0 gives the title "RT60P Card 1".
    TRt63MmiForm& Open(int card = 0) {
        window = std::make_unique<TRt63MmiForm>(console, card);
        window->Build();
        window->show();
        return *window;
    }
    StartupFolder folder;
    ScriptedDialogs dialogs;
    // Declared after dialogs, so the service is installed once dialogs exists and removed before
    // dialogs is destroyed. Every dialog in the test takes its answer from the queue and records
    // its caption, text and default.
    ScopedDialogsService scoped{dialogs};
    std::unique_ptr<progrt63class> model;
    // Declared after model, so the model outlives the console's pointer to it.
    Rt63Console console;
    std::unique_ptr<TRt63MmiForm> window;
};

TEST_F(CardWindowTest, BitRatePromptThenBiPhaseCodeLowersRateAndRaisesLoop) {
    TRt63MmiForm& w = Open();
    TBitsyncMmiForm* panel = w.BitsyncPanel();
    // The queued answer is what the bit-rate prompt returns. Exactly one prompt is expected, and
    // its default is the setup's current rate, 1024000.
    dialogs.QueueInput("20000000");
    panel->LabelBitrateClick();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].caption, "Input Range 10 - 25000000");
    EXPECT_EQ(dialogs.Calls()[0].text, "Enter the Bit Rate");
    EXPECT_EQ(dialogs.Calls()[0].defaultText, "1024000");
    // 20 Mbps needs loop index 6; the default 2 is raised at once.
    EXPECT_EQ(model->Setup(0).BitRate, 20000000);
    EXPECT_EQ(model->Setup(0).LoopBandwidth, 6);
    // The loop is narrowed below what the rate needs so that the code pick must raise it again.
    // The BIOL pick also caps the rate, from 20000000 to 12500000, and loop index 6 then shows as
    // "0.02".
    model->EditSetup(0, [](Rt63BitsyncSetup& s) { s.LoopBandwidth = 1; });
    const size_t ticksBefore = Count(folder.Tones(), 37);
    Pick(panel->PopupMenuInputCode, "SubMenuInputCode3_Single");  // BIOL
    const Rt63BitsyncSetup s = model->Setup(0);
    EXPECT_EQ(s.InputCode, 3);
    EXPECT_EQ(s.BitRate, 12500000);
    EXPECT_EQ(s.LoopBandwidth, 6);
    EXPECT_TRUE(folder.LogHas("Exceeded Maximum Loop BandWidth for Bitrate selected", 0));
    EXPECT_TRUE(folder.LogHas(" ... setting to maximum Loop BandWidth", 0));
    EXPECT_GE(Count(folder.Tones(), 37) - ticksBefore, 2u);  // the double click (and the edit's click)
    EXPECT_EQ(Text(panel, "LabelBitrate"), "12.5 Mbps");
    EXPECT_EQ(Text(panel, "LabelInputCode"), "BIOL");
    EXPECT_EQ(Text(panel, "LabelBw"), "0.02");
    // A leading asterisk in the title marks edits not yet sent to the card.
    EXPECT_TRUE(w.windowTitle().startsWith("*RT60P Card 1"));
    EXPECT_EQ(Fake().loadBitsyncCalls.load(), 1);  // only the build sent; edits send nothing
}

TEST_F(CardWindowTest, BitRateEntryRulesAndModelLimits) {
    TRt63MmiForm& w = Open();
    TBitsyncMmiForm* panel = w.BitsyncPanel();
    // The cases run in order against one shared setup, so each begins from the rate the case
    // before it left.
    struct Case {
        int32_t model, code;
        const char* entry;
        int32_t rate;
        bool alarm;
        const char* caption;
    };
    // The caption's upper limit follows model and input code: 25000000, 10000000 or 5000000 here.
    // "12abc" is refused with tone 100 and keeps the 10000000 left by the case before it. "0x1F"
    // is read as hexadecimal, giving 31.
    const std::vector<Case> cases = {
        {0, 0, "300000", 300000, false, "Input Range 10 - 25000000"},
        {1, 0, "3e7", 10000000, false, "Input Range 10 - 10000000"},  // clamped with the two-tone
        {1, 4, "12abc", 10000000, true, "Input Range 10 - 5000000"},
        {0, 0, "0x1F", 31, false, "Input Range 10 - 25000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        model->EditSetup(0, [&](Rt63BitsyncSetup& s) {
            s.Model = c.model;
            s.InputCode = c.code;
            s.LoopBandwidth = 0;
        });
        // Clearing the calls makes at(0) this case's prompt.
        dialogs.ClearCalls();
        const size_t alarmsBefore = Count(folder.Tones(), 100);
        dialogs.QueueInput(c.entry);
        panel->LabelBitrateClick();
        EXPECT_EQ(dialogs.Calls().at(0).caption, c.caption);
        EXPECT_EQ(model->Setup(0).BitRate, c.rate);
        // The alarm is detected as a rise in the count of tone 100 during this case alone.
        EXPECT_EQ(Count(folder.Tones(), 100) > int(alarmsBefore), c.alarm);
    }
    // 300000 with the widest loop is allowed as it is.
    model->EditSetup(0, [](Rt63BitsyncSetup& s) {
        s.Model = 0;
        s.LoopBandwidth = 0;
    });
    dialogs.QueueInput("300000");
    panel->LabelBitrateClick();
    // Index 0 is kept, unlike the 20 Mbps entry in the first test, which forced index 6.
    EXPECT_EQ(model->Setup(0).LoopBandwidth, 0);
}

TEST_F(CardWindowTest, MenusAndToggles) {
    // Card 0 also offers input sources beyond these four, thirteen in all (see
    // MarkerFileHidesTheLastInputSource).
    TRt63MmiForm& w = Open(2);  // card 2 of the scripted library has no extended inputs
    TBitsyncMmiForm* panel = w.BitsyncPanel();
    QStringList sources;
    for (QAction* a : panel->PopupMenuInputSource->actions()) sources << a->text();
    EXPECT_EQ(sources, (QStringList{"SE_INPUT 1", "SE_INPUT 2", "SE_INPUT 3", "SE_INPUT 4"}));
    // 32 input codes and 19 output codes; output code 18 is labelled "RNRZ9".
    EXPECT_EQ(panel->PopupMenuInputCode->actions().size(), 32);
    EXPECT_EQ(panel->PopupMenuOutputCode->actions().size(), 19);
    Pick(panel->PopupMenuOutputCode, "SubMenuOutputCode18_Single");
    EXPECT_EQ(model->Setup(2).OutputCode, 18);
    EXPECT_EQ(Text(panel, "LabelOutputCode"), "RNRZ9");

    EXPECT_EQ(Text(panel, "LabelFilterMethod"), "NONE");
    // The click flips only the label's text; BitDecisionDetector still reads 0 afterwards.
    panel->LabelFilterMethodClick();
    EXPECT_EQ(Text(panel, "LabelFilterMethod"), "USE RRC FILTER");
    EXPECT_EQ(model->Setup(2).BitDecisionDetector, 0);

    EXPECT_EQ(Text(panel, "LabelQuickReact"), "OFF");
    panel->LabelQuickReactClick();
    EXPECT_TRUE(model->QuickReact(2));
    EXPECT_EQ(Text(panel, "LabelQuickReact"), "ON");

    QCheckBox* clock = Find<QCheckBox>(panel, "CheckBox90DegClkOut");
    // A real mouse click rather than setChecked, so the model changes through the box's own click
    // handling; Do90DegClkOut becomes 1.
    QTest::mouseClick(clock, Qt::LeftButton, {}, QPoint(clock->width() - 8, clock->height() / 2));
    EXPECT_EQ(model->Setup(2).Do90DegClkOut, 1);

    // A pick from something that is not a menu entry does nothing.
    panel->SubMenuInputSourceClick(Find<QLabel>(panel, "LabelSource"));
    // InputSource stays at 1 after the pick from a label.
    EXPECT_EQ(model->Setup(2).InputSource, 1);
}

TEST_F(CardWindowTest, MarkerFileHidesTheLastInputSource) {
    // The empty marker file is written before Open, so it exists when Build makes the input-source
    // menu.
    WriteFile(folder.File("tolquarn.atf"), "");
    TRt63MmiForm& w = Open(0);
    const QList<QAction*> entries = w.BitsyncPanel()->PopupMenuInputSource->actions();
    // Of card 0's thirteen sources, only the last is hidden; index 11 stays visible.
    ASSERT_EQ(entries.size(), 13);
    EXPECT_FALSE(entries.back()->isVisible());
    EXPECT_TRUE(entries[11]->isVisible());
}

TEST_F(CardWindowTest, AlternateLoopBandwidthMenuAndShiftOnSend) {
    // Set before Open, because the panel reads the console flag when it builds its loop menu.
    console.AltLoopBandwidthMode = true;
    TRt63MmiForm& w = Open();
    TBitsyncMmiForm* panel = w.BitsyncPanel();
    QStringList captions;
    for (QAction* a : panel->PopupMenuLoopBandwidth->actions()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{"5.0", "2.0", "1.0", "0.5", "0.2", "0.1", "0.05", "0.02", "0.01"}));
    // In this mode the entry named 99 is "5.0" and stores -1, and entry 0 is "2.0" and stores 1.
    // Stored index is entry number plus one, with 99 standing for -1.
    Pick(panel->PopupMenuLoopBandwidth, "SubMenuLoopBandwidth99_Single");
    EXPECT_EQ(model->Setup(0).LoopBandwidth, -1);
    EXPECT_EQ(Text(panel, "LabelBw"), "5.0");
    // On send, -1 goes out as 0 while the setup keeps -1. A stored 3 goes out as 2 below, so the
    // value sent is one less than the value stored.
    w.PanelBitsyncReloadClick();
    EXPECT_EQ(Fake().lastLoopBandwidthSent.load(), 0);
    EXPECT_EQ(model->Setup(0).LoopBandwidth, -1);

    Pick(panel->PopupMenuLoopBandwidth, "SubMenuLoopBandwidth0_Single");  // "2.0"
    EXPECT_EQ(model->Setup(0).LoopBandwidth, 1);
    EXPECT_EQ(Text(panel, "LabelBw"), "2.0");
    // "2.0" at this rate exceeds nothing, so no loop warning is logged.
    EXPECT_FALSE(folder.LogHas("Exceeded Maximum Loop BandWidth for Bitrate selected", 0));

    model->EditSetup(0, [](Rt63BitsyncSetup& s) { s.LoopBandwidth = 3; });
    w.PanelBitsyncReloadClick();
    EXPECT_EQ(Fake().lastLoopBandwidthSent.load(), 2);
    EXPECT_EQ(model->Setup(0).LoopBandwidth, 3);
    // A stored 0 has no entry in this menu: 0 is sent and the setup is raised to 1.
    model->EditSetup(0, [](Rt63BitsyncSetup& s) { s.LoopBandwidth = 0; });
    w.PanelBitsyncReloadClick();
    EXPECT_EQ(Fake().lastLoopBandwidthSent.load(), 0);
    EXPECT_EQ(model->Setup(0).LoopBandwidth, 1);
}

TEST_F(CardWindowTest, OpeningSendsBothSetupsAndTabChangesClearTheTestFunctions) {
    TRt63MmiForm& w = Open();
    EXPECT_EQ(Fake().loadBitsyncCalls.load(), 1);  // the build's tab change
    EXPECT_EQ(w.windowTitle(), "RT60P Card 1");
    QTabWidget* tabs = w.PageControl();
    // Tab 1 is the link-analysis page.
    tabs->setCurrentIndex(1);
    TBitsyncLaMmiForm* la = w.LinkAnalysisPanel();
    // BER testing and forced errors are this tab's test functions; turning them on marks the
    // window edited and shows LabelNotLoaded.
    la->LabelBertModeClick();
    la->LabelForcedErrorClick();
    EXPECT_EQ(model->Setup(0).BerTestingEnabled, 1);
    EXPECT_EQ(model->Setup(0).KnownErrorMode, 1);
    EXPECT_TRUE(w.Edited());
    EXPECT_TRUE(Find<QLabel>(&w, "LabelNotLoaded")->isVisible());
    // Leaving the tab clears both test functions and sends the setup again, which is the second
    // load. That clears the edited mark and hides LabelNotLoaded, and the title gains no asterisk.
    tabs->setCurrentIndex(0);
    EXPECT_EQ(model->Setup(0).BerTestingEnabled, 0);
    EXPECT_EQ(model->Setup(0).KnownErrorMode, 0);
    EXPECT_EQ(Fake().loadBitsyncCalls.load(), 2);
    EXPECT_FALSE(w.Edited());
    EXPECT_FALSE(Find<QLabel>(&w, "LabelNotLoaded")->isVisible());
    EXPECT_EQ(w.windowTitle(), "RT60P Card 1");
}

TEST_F(CardWindowTest, APromptCancelledOrAnsweredWithTheRateItHasChangesNothing) {
    TRt63MmiForm& w = Open();
    ASSERT_FALSE(w.Edited());
    // Revision changes with each change to the model's state; it must be the same after both
    // prompts.
    const uint64_t revision = model->State().Revision();
    // First the prompt is cancelled, then it is answered with the rate already set; neither counts
    // as an edit.
    dialogs.QueueInputCancel();
    w.BitsyncPanel()->LabelBitrateClick();
    dialogs.QueueInput(std::to_string(model->Setup(0).BitRate));
    w.BitsyncPanel()->LabelBitrateClick();
    EXPECT_FALSE(w.Edited());
    EXPECT_FALSE(w.windowTitle().startsWith("*"));
    EXPECT_EQ(model->State().Revision(), revision);
}

TEST_F(CardWindowTest, LinkAnalysisLedRows) {
    TRt63MmiForm& w = Open();
    TBitsyncLaMmiForm* la = w.LinkAnalysisPanel();
    // The test names the three colour values it expects.
    const uint32_t lime = 65280, red = 255, grey = 8421504;
    Rt63BitsyncStatus s;
    // 0x81 sets bits 0 and 7, matching ShapeBit0 and ShapeBit7 lime; bits 1, 3, 4 and 5 are clear
    // and show red.
    s.bit[0] = 0x81;
    // 0x06 sets bits 1 and 2, matching ShapeSintf1 and ShapeSintf2 lime, with ShapeSintf3 and
    // ShapeSintf4 red.
    s.bit[1] = 0x06;
    // 171 is 0xAB, shown as "00AB" in LabelSwVersionStatus.
    s.bit[2] = 171;
    // With no bits set, Gen1 to Gen4 show red and Gen6 grey.
    s.bit[3] = 0;
    // 0x21 sets bits 0 and 5, matching ShapePw0 and ShapePw5 lime, with ShapePw1 and ShapePw4 red.
    s.bit[4] = 0x21;
    s.operationalStatus[0] = 1;
    s.linkAnalysisStatus[1] = 1;
    s.linkAnalysisErrorCount = 17;
    s.linkAnalysisBitCount = 123456;
    s.programmedBitRate = 1024000;
    model->SetStatus(0, s);
    la->RefreshValues();
    la->RefreshTopLeds(3);
    la->RefreshBitRows();
    struct Led {
        const char* name;
        uint32_t colour;
    };
    const std::vector<Led> leds = {{"ShapeBit0", lime},
                                   {"ShapeBit7", lime},
                                   {"ShapeBit1", red},
                                   {"ShapeBit3", red},
                                   {"ShapeBit4", red},
                                   {"ShapeBit5", red},
                                   {"ShapeSintf1", lime},
                                   {"ShapeSintf2", lime},
                                   {"ShapeSintf3", red},
                                   {"ShapeSintf4", red},
                                   {"ShapeGen6", grey},
                                   {"ShapeGen1", red},
                                   {"ShapeGen2", red},
                                   {"ShapeGen3", red},
                                   {"ShapeGen4", red},
                                   {"ShapePw0", lime},
                                   {"ShapePw5", lime},
                                   {"ShapePw1", red},
                                   {"ShapePw4", red},
                                   {"ShapeLinkAnalBitStatus", 65535},
                                   {"ShapeInputSignalThreshold", lime},
                                   {"ShapePllLocked", red},
                                   {"ShapePrnPatternLocked", grey},
                                   {"ShapePrnPatternSyncLost", grey},
                                   {"ShapeErrorCountOverflow", grey}};
    for (const Led& led : leds) EXPECT_EQ(Brush(la, led.name), led.colour) << led.name;
    EXPECT_EQ(Text(la, "LabelSwVersionStatus"), "00AB");
    EXPECT_EQ(Text(la, "LabelErrorCount"), "0");  // BER testing off
    EXPECT_EQ(Text(la, "LabelClockCount"), "123456");
    EXPECT_EQ(Text(la, "LabelBitRate"), "1024000");
    EXPECT_FALSE(Find<QLabel>(la, "LabelBer")->isVisibleTo(la));

    // 0x5E sets bits 1, 2, 3, 4 and 6, so Gen1 to Gen4 and Gen6 all turn lime.
    s.bit[3] = 0x5E;  // every PCM generator bit
    model->SetStatus(0, s);
    // With BER testing on, the error count shows 17 instead of 0, LabelBer becomes visible and the
    // PRN LEDs leave grey.
    model->EditSetup(0, [](Rt63BitsyncSetup& st) { st.BerTestingEnabled = 1; });
    la->RefreshControls();
    la->RefreshValues();
    la->RefreshTopLeds(2);
    la->RefreshBitRows();
    for (const char* gen : {"ShapeGen1", "ShapeGen2", "ShapeGen3", "ShapeGen4", "ShapeGen6"})
        EXPECT_EQ(Brush(la, gen), lime) << gen;
    EXPECT_EQ(Brush(la, "ShapePrnPatternLocked"), lime);
    EXPECT_EQ(Brush(la, "ShapePrnPatternSyncLost"), red);
    EXPECT_EQ(Text(la, "LabelErrorCount"), "17");
    EXPECT_TRUE(Find<QLabel>(la, "LabelBer")->isVisibleTo(la));
}

TEST_F(CardWindowTest, DisableCheckBoxMarksEditedAndSendsNothing) {
    TRt63MmiForm& w = Open();
    w.PageControl()->setCurrentIndex(1);
    // Loads sent so far, the tab change's included; the check must not add to them.
    const int sent = Fake().loadBitsyncCalls.load();
    QCheckBox* box = Find<QCheckBox>(w.LinkAnalysisPanel(), "CheckBoxPcmDisableUnlock");
    box->setChecked(true);  // as the operator's click does
    // The edit lands in the model and marks the title, while the load count is unchanged.
    EXPECT_EQ(model->Setup(0).PcmEncoderOutputDisabledAtSymbolUnlock, 1);
    EXPECT_EQ(model->Setup(0).StartupAutoTestEnabled, 1);
    EXPECT_TRUE(w.windowTitle().startsWith("*"));
    EXPECT_EQ(Fake().loadBitsyncCalls.load(), sent);
    // Recalled values are shown, not changed, when the tab is opened.
    w.PageControl()->setCurrentIndex(0);
    model->EditSetup(0, [](Rt63BitsyncSetup& s) {
        s.NrzlDcOutputDisabledAtEsNo5Db = 1;
        s.StartupAutoTestEnabled = 0;
    });
    w.PageControl()->setCurrentIndex(1);
    EXPECT_TRUE(Find<QCheckBox>(w.LinkAnalysisPanel(), "CheckBoxNrzlDisableEsno")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(w.LinkAnalysisPanel(), "CheckBoxEnableAutoTest")->isChecked());
    EXPECT_EQ(model->Setup(0).NrzlDcOutputDisabledAtEsNo5Db, 1);
    EXPECT_EQ(model->Setup(0).StartupAutoTestEnabled, 0);
}

TEST_F(CardWindowTest, StatusStripAndSimulatedIrigStatus) {
    TRt63MmiForm& w = Open();
    Fake().lockStatus = 1;
    // Lock status 1 reads "SEARCH" on the red brush.
    w.RefreshLockStatus();
    EXPECT_EQ(Text(&w, "LabelBitsyncStatus"), "SEARCH");
    EXPECT_EQ(Brush(&w, "ShapeBitsyncStatus"), 255u);
    Fake().lockStatus = 9;  // outside the table: no text, grey
    w.RefreshLockStatus();
    EXPECT_EQ(Text(&w, "LabelBitsyncStatus"), "");
    EXPECT_EQ(Brush(&w, "ShapeBitsyncStatus"), 8421504u);
    w.RefreshIrigTime();
    // The IRIG label shows the time the scripted library reports.
    EXPECT_EQ(Text(&w, "LabelIrig"), "001:00:00:00.500");

    // Simulated data with an external source and no flywheel gives the IRIG panel status 2.
    model->SetSimulate(true);
    model->Irig(0).Setup.SourceExternal = 1;
    model->Irig(0).Setup.FlywheelEnabled = 0;
    w.RefreshIrigTime();
    EXPECT_EQ(w.IrigPanel()->LastStatus(), 2);
    w.UpdateCaption();
    EXPECT_EQ(w.windowTitle(), "RT60P Card 1 SIMULATED");
    // Wide enough for the window manager to show the caption whole, the pages with it.
    EXPECT_GE(w.width(), WidthForTitle(w.windowTitle(), QApplication::font()));
    EXPECT_EQ(w.PageControl()->width(), w.width());
    model->SetSimulate(false);
    w.UpdateCaption();
    // Back on live data, the caption shortens and the window returns to its base width of 227.
    EXPECT_EQ(w.width(), 227);
}

TEST_F(CardWindowTest, PollRefreshReachesThePanelOnTheGuiThread) {
    TRt63MmiForm& w = Open();
    w.PageControl()->setCurrentIndex(1);
    bool refreshed = false;
    QObject::connect(&w, &TRt63MmiForm::panelRefreshed, [&] { refreshed = true; });
    for (int tick = 0; tick < 5; ++tick) w.PollingStep();  // four lock reads, then the wake-up
    // The refresh reaches the window through the GUI thread's event loop, so the test waits for
    // it, up to 10 seconds, instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, 10000));
    EXPECT_EQ(Text(w.LinkAnalysisPanel(), "LabelSwVersionStatus"), "00AB");
    // Closing waits for the thread and frees the panels; later ticks touch nothing.
    w.close();
    // After close, the window reports itself closed, has no polling thread and has freed its
    // panels.
    EXPECT_TRUE(w.Closed());
    EXPECT_FALSE(w.HasPollingThread());
    EXPECT_EQ(w.LinkAnalysisPanel(), nullptr);
}

TEST_F(CardWindowTest, PollsEndingTogetherShareOnePostedRefresh) {
    // Polling threads are woken by one tick: what they ask for reaches the GUI thread as
    // one posted call, which refreshes each asking window once and skips one gone since.
    std::vector<std::unique_ptr<TRt63MmiForm>> windows;
    std::vector<int> refreshed(3, 0);
    for (int i = 0; i < 3; ++i) {
        // i % 2 puts the three windows on cards 0, 1 and 0, each showing the link-analysis tab.
        windows.push_back(std::make_unique<TRt63MmiForm>(console, i % 2));
        windows[i]->Build();
        windows[i]->show();
        windows[i]->PageControl()->setCurrentIndex(1);
        QObject::connect(windows[i].get(), &TRt63MmiForm::panelRefreshed, [&refreshed, i] { ++refreshed[i]; });
    }
    // Events left from building are handled first, so the filter counts only posts made by the
    // refresh requests.
    QCoreApplication::processEvents();
    // Counts queued meta-calls delivered to the application object, which is where the posted
    // refresh arrives. Returning false lets each event through.
    struct PostCount : QObject {
        int posts = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (watched == qApp && event->type() == QEvent::MetaCall) ++posts;
            return false;
        }
    } count;
    qApp->installEventFilter(&count);
    // The requests come from another thread, as the polling threads make them.
    std::thread pollers([&] {
        for (auto& w : windows) w->RequestPanelRefresh();
    });
    pollers.join();
    // The third window is destroyed after it asked but before the posted call runs, so that call
    // must skip it.
    windows[2].reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(count.posts, 1);
    EXPECT_EQ(refreshed, (std::vector<int>{1, 1, 0}));
    // The next poll posts again; a window that did not ask is not refreshed.
    windows[1]->RequestPanelRefresh();
    // A second request from window 1 alone gives a second post and a second refresh for that
    // window only.
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&count);
    EXPECT_EQ(count.posts, 2);
    EXPECT_EQ(refreshed, (std::vector<int>{1, 2, 0}));
}

// The real main window in a start-up folder holding the scripted library.
class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fake().Reset();
        ThePollCounters().Reset();
        ProgramClosing.store(false);
        temp = std::make_unique<testsupport::TempFolder>("rt63main");
        folder = temp->Path().string();
        // The program reads and writes its files in the current directory, so the test moves there
        // and restores the old one afterwards.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        // A link, so the program loads the very library whose control block the test holds.
        std::filesystem::create_symlink(FakeDll(), folder + "/RT63DLL.so");
        // Tones go into the fixture's list, where the tests check them.
        platform::SetToneRecorder([this](unsigned f, unsigned) { tones.push_back(f); });
    }
    void TearDown() override {
        // The form goes first, then the recorder that captures this, then the directory is
        // restored before the temporary folder is removed.
        form.reset();
        platform::SetToneRecorder({});
        ProgramClosing.store(false);
        std::filesystem::current_path(previous);
        temp.reset();
    }
    TRt63AppMainForm& Start() {
        form = std::make_unique<TRt63AppMainForm>();
        form->show();
        return *form;
    }
    std::string Log() const { return ReadFile(folder + "/Rt60PApp.Log"); }
    void Tick() {
        // Ctrl+Z only requests the switch; the next 5 Hz timer call, made here directly, acts on
        // the request and clears it.
        QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(form->ToggleRequested());
        form->Timer5HzTimer();
    }
    std::unique_ptr<testsupport::TempFolder> temp;
    std::string folder;
    std::filesystem::path previous;
    std::vector<unsigned> tones;
    ScriptedDialogs dialogs;
    ScopedDialogsService scoped{dialogs};
    std::unique_ptr<TRt63AppMainForm> form;
};

TEST_F(MainFormTest, CtrlZSwitchesBetweenLiveAndSimulatedData) {
    TRt63AppMainForm& f = Start();
    EXPECT_EQ(f.windowTitle(), "Rt60P  Ver 4.11  ");
    f.OpenCardWindow(1);
    const int sent = Fake().loadBitsyncCalls.load();
    EXPECT_EQ(sent, 2);  // the build's tab change and the opening
    Tick();
    EXPECT_EQ(f.windowTitle(), "Rt60P  Ver 4.11    SIMULATION");
    EXPECT_NE(Log().find("Changed program to SIMULATE data"), std::string::npos);
    EXPECT_TRUE(f.CardWindow(1)->windowTitle().endsWith(" SIMULATED"));
    Tick();
    EXPECT_EQ(f.windowTitle(), "Rt60P  Ver 4.11  ");
    EXPECT_NE(Log().find("Changed program to LIVE data"), std::string::npos);
    EXPECT_EQ(Fake().loadBitsyncCalls.load(), sent + 1);  // resent after returning to live data
    // The second tick has consumed its request too.
    EXPECT_FALSE(f.ToggleRequested());
}

TEST_F(MainFormTest, CtrlZWithoutCardsOnlyClicks) {
    // With no cards the program stays in simulation: the toggle is refused, the refusal is logged
    // and only tone 37 sounds.
    Fake().cardCount = 0;
    TRt63AppMainForm& f = Start();
    EXPECT_FALSE(f.SimulateToggleAllowed());
    const QList<QAction*> entries = f.menuBar()->findChildren<QAction*>();
    int visibleCards = 0;
    for (QAction* a : entries)
        if (a->objectName().startsWith("Card") && a->isVisible()) ++visibleCards;
    // Three card entries stay visible in the menu bar even when the library reports no cards.
    EXPECT_EQ(visibleCards, 3);
    tones.clear();
    Tick();
    EXPECT_EQ(tones, (std::vector<unsigned>{37}));
    EXPECT_EQ(f.windowTitle(), "Rt60P  Ver 4.11    SIMULATION");
    EXPECT_NE(Log().find("Cannot change from simulate mode because there are no RT63 cards in the machine"),
              std::string::npos);
    EXPECT_EQ(Log().find("Changed program to"), std::string::npos);
}

TEST_F(MainFormTest, MarkerFileTurnsOnTheAlternateLoopMenu) {
    // The empty marker file in the start-up folder switches the console to the alternate loop menu
    // at start.
    WriteFile(folder + "/pumvorin.atf", "");
    TRt63AppMainForm& f = Start();
    EXPECT_TRUE(f.Console().AltLoopBandwidthMode);
    f.OpenCardWindow(0);
    const QList<QAction*> entries = f.CardWindow(0)->BitsyncPanel()->PopupMenuLoopBandwidth->actions();
    ASSERT_EQ(entries.size(), 9);
    EXPECT_EQ(entries[0]->text(), "5.0");
}

TEST_F(MainFormTest, ASaveAsThatSavesNothingKeepsTheSetupsName) {
    TRt63AppMainForm& f = Start();
    const std::string name = f.SetupFileName();
    const QString title = f.windowTitle();
    const std::string taken = folder + "/TAKEN.RT60P";
    std::filesystem::create_directory(taken);  // a folder where the setup file would go
    dialogs.QueueFile(taken);
    f.SaveAs1Click();
    ASSERT_FALSE(dialogs.Calls().empty());
    // Saving onto a folder fails with "SAVE FAILED". The setup name, the title and the
    // configuration file all keep the old name.
    EXPECT_EQ(dialogs.Calls().back().caption, "SAVE FAILED");
    EXPECT_EQ(f.SetupFileName(), name);
    EXPECT_EQ(f.windowTitle(), title);
    EXPECT_EQ(ReadFile(folder + "/RT60PCFG.CFG").find("TAKEN"), std::string::npos);
}

TEST_F(MainFormTest, SaveAsRecallAndReadOnlyWarning) {
    TRt63AppMainForm& f = Start();
    const std::string setup = folder + "/mine.RT60P";
    dialogs.QueueFile(setup);
    f.SaveAs1Click();
    // The chosen path, not the configuration default, becomes the setup name, and the title shows
    // it.
    EXPECT_EQ(f.SetupFileName(), setup);  // kept as chosen, not upper-cased
    EXPECT_NE(f.windowTitle().toStdString().find("  mine"), std::string::npos);
    EXPECT_NE(ReadFile(setup).find("[BITSYNC_0]"), std::string::npos);

    // Once the file is read-only, Save shows exactly one message and leaves its bytes unchanged.
    chmod(setup.c_str(), 0444);
    const std::string before = ReadFile(setup);
    dialogs.ClearCalls();
    f.Save1Click();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, "The file is set to Read Only.  Fix it before saving the file");
    EXPECT_EQ(ReadFile(setup), before);

    dialogs.ClearCalls();
    // For an absent file, the first call is the file dialog and the second is the invalid-file
    // message.
    dialogs.QueueFile(folder + "/absent.RT60P");
    f.Recall1Click();
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls()[1].text, "INVALID SETUP FILE..ABORT LOAD");
    EXPECT_EQ(dialogs.Calls()[1].caption, "INVALID FILE");

    dialogs.ClearCalls();
    // A cancelled file dialog is the only call: no message follows.
    dialogs.QueueFileCancel();
    f.Recall1Click();
    EXPECT_EQ(dialogs.Calls().size(), 1u);
}

// Recall with the card window open: the panels show the recalled values at the next tick
// and the card gets them, so nothing is marked.
TEST_F(MainFormTest, RecallReachesEveryShownPanel) {
    TRt63AppMainForm& f = Start();
    f.OpenCardWindow(0);
    TRt63MmiForm* w = f.CardWindow(0);
    ASSERT_NE(w, nullptr);
    const int sent = Fake().loadBitsyncCalls.load();
    const std::string setup = folder + "/recalled.RT60P";
    // Sections and keys end in CRLF; only the bit rate, quick-react mode and IRIG format are
    // given.
    WriteFile(setup, "[BITSYNC_0]\r\nBitRate=2500000\r\nQuickReactMode=YES\r\n[IRIG_0]\r\nSourceFormat=IRIG A\r\n");
    dialogs.QueueFile(setup);
    f.Recall1Click();
    // The panels show the recalled values only after the next timer tick.
    f.Timer5HzTimer();
    EXPECT_EQ(Text(w->BitsyncPanel(), "LabelBitrate"), QString::fromStdString(BitRateText(2500000)));
    EXPECT_EQ(Text(w->BitsyncPanel(), "LabelQuickReact"), "ON");
    EXPECT_EQ(Text(w->IrigPanel(), "LabelCode"), "IRIG A");
    // The recall sent exactly one load, so the window is not marked edited and LabelNotLoaded is
    // hidden.
    EXPECT_EQ(Fake().loadBitsyncCalls.load(), sent + 1);
    EXPECT_FALSE(w->Edited());
    EXPECT_FALSE(Find<QLabel>(w, "LabelNotLoaded")->isVisible());
}

// Save sends the setups the cards do not run; the mark clears only when a card took them.
TEST_F(MainFormTest, SaveSendsWhatIsNotLoadedAndClearsTheMarkOnlyWhenTheCardTookIt) {
    TRt63AppMainForm& f = Start();
    f.OpenCardWindow(0);
    TRt63MmiForm* w = f.CardWindow(0);
    dialogs.QueueFile(folder + "/saved.RT60P");
    // Save As first, so the Save calls below write to a known file.
    f.SaveAs1Click();

    Fake().failAll = 1;  // the card refuses
    w->BitsyncPanel()->LabelQuickReactClick();
    ASSERT_TRUE(w->Edited());
    int sent = Fake().loadBitsyncCalls.load();
    f.Save1Click();
    // Save sends the unloaded setup once even when the card refuses it. The mark and the asterisk
    // stay, and the log names the library's return value.
    EXPECT_EQ(Fake().loadBitsyncCalls.load(), sent + 1);
    EXPECT_TRUE(w->Edited());
    EXPECT_TRUE(w->windowTitle().startsWith("*"));
    EXPECT_NE(Log().find("RT60P Card 1 setup NOT LOADED: the card library returned 1"), std::string::npos);

    Fake().failAll = 0;
    sent = Fake().loadBitsyncCalls.load();
    f.Save1Click();
    EXPECT_EQ(Fake().loadBitsyncCalls.load(), sent + 1);
    EXPECT_FALSE(w->Edited());
    EXPECT_FALSE(w->windowTitle().startsWith("*"));
    EXPECT_FALSE(Find<QLabel>(w, "LabelNotLoaded")->isVisible());

    sent = Fake().loadBitsyncCalls.load();
    f.Save1Click();  // nothing left to load: nothing sent
    EXPECT_EQ(Fake().loadBitsyncCalls.load(), sent);
}

// A change the card model announces reaches the window at the next tick, whoever made it.
TEST_F(MainFormTest, ModelChangesMadeElsewhereReachTheOpenWindow) {
    TRt63AppMainForm& f = Start();
    f.OpenCardWindow(1);
    TRt63MmiForm* w = f.CardWindow(1);
    // The change goes straight to the model, not through the window, yet the next tick shows it.
    f.Model()->SetQuickReact(1, !f.Model()->QuickReact(1));
    f.Model()->State().MarkNotLoaded(1, 0);
    f.Timer5HzTimer();
    EXPECT_EQ(Text(w->BitsyncPanel(), "LabelQuickReact"), f.Model()->QuickReact(1) ? "ON" : "OFF");
    EXPECT_TRUE(Find<QLabel>(w, "LabelNotLoaded")->isVisible());
    EXPECT_TRUE(w->windowTitle().startsWith("*"));
}

}  // namespace

TEST_F(CardWindowTest, EveryPageIsReadableWithTheLongestBitRate) {
    TRt63MmiForm& w = Open();
    // 45000001 is the rate this test treats as the longest to display.
    model->EditSetup(0, [](Rt63BitsyncSetup& s) { s.BitRate = 45000001; });
    // The colours are applied and the panel redrawn before the check, so it sees the final text
    // and colours.
    w.ApplyColours(console.colours.background, console.colours.valueText, console.colours.captionText);
    w.BitsyncPanel()->Redraw();
    auto* pages = w.findChild<QTabWidget*>("PageControl1");
    ASSERT_NE(pages, nullptr);
    // Each page is made current in turn and checked; each problem is reported with its tab's name.
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        for (const std::string& problem : ReadabilityProblems(&w))
            ADD_FAILURE() << pages->tabText(page).toStdString() << ": " << problem;
    }
}

TEST_F(MainFormTest, MenusAreReadable) {
    TRt63AppMainForm& f = Start();
    // Each problem found in the main window and its menus fails the test separately.
    for (const std::string& problem : ReadabilityProblems(&f)) ADD_FAILURE() << problem;
}
