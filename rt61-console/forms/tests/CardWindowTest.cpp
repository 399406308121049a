#include <gtest/gtest.h>

#include <QTabWidget>
#include <cmath>

#include "GuiTestSupport.h"
#include "inhouse/Readability.h"
#include "inhouse/ShapeWidget.h"
#include "inhouse/WindowsColor.h"
#include "irig/IrigReaderMmiForm.h"
#include "rt61/TBitsyncLaMmiForm.h"
#include "rt61/TRt61MmiForm.h"
#include "rt61/TRt61SetupMMIForm.h"
#include "rt61/progrt61class.h"

using namespace rt61;

namespace {

class CardWindowTest : public GuiTest {
protected:
    TRt61MmiForm* Window(int card) {
        auto* w = new TRt61MmiForm(&owner, Model(), card, Model().Card(card).oneChannel, console);
        w->BuildCardWindow();
        w->show();  // as the console shows it: the panels of a hidden window paint as it is shown
        return w;
    }
    QWidget owner;
    Rt61Console console;
};

}  // namespace

TEST_F(CardWindowTest, PagesAndCaption) {
    TRt61MmiForm* w = Window(1);
    QTabWidget* pages = w->PageControl();
    ASSERT_EQ(pages->count(), 4);
    EXPECT_EQ(pages->tabText(0), "Setup");
    EXPECT_EQ(pages->tabText(1), "Link Analysis 1");
    EXPECT_EQ(pages->tabText(2), "Link Analysis 2");
    EXPECT_EQ(pages->tabText(3), "Irig");
    EXPECT_EQ(w->windowTitle(), "RT61 Card 2");
    EXPECT_EQ(w->height(), 606);
    EXPECT_TRUE(pages->isTabVisible(2));
}

TEST_F(CardWindowTest, OneChannelCardShowsOneSetupPanelAndNoSecondAnalysisPage) {
    fake->secondPresent[0] = 0;
    TRt61MmiForm* w = Window(0);
    EXPECT_FALSE(w->PageControl()->isTabVisible(2));
    EXPECT_EQ(w->height(), 290 + 0 + 50);
    EXPECT_FALSE(Shown(w, "PanelBitsync2"));
    EXPECT_TRUE(Shown(w, "PanelBitsync1"));
    ASSERT_NE(w->SetupPanel(1), nullptr);  // still exists

    // The refresh paints channel 0 only.
    Model().Channel(0, 0)->detectorStatus.OnesDensity = 100;
    Model().Channel(0, 1)->detectorStatus.OnesDensity = 100;
    w->PanelRefresh();
    EXPECT_EQ(Text(w->SetupPanel(0), "LabelDensity"), "100 % ");
    EXPECT_EQ(Text(w->SetupPanel(1), "LabelDensity"), "0 % ");
}

// The 0.1 s pass repaints a panel only when what it shows moved: every kind of change
// still shows at the next pass (a status read, a status copied between channels, an edit
// of the setup in place, a "Not Loaded" mark, the test counts on the page on show). A
// page not on show is not painted, and is painted the moment it is turned to.
TEST_F(CardWindowTest, EachPassShowsWhatChangedSinceTheLast) {
    TRt61MmiForm* w = Window(0);
    progrt61bitsyncclass& ch0 = *Model().Channel(0, 0);
    progrt61bitsyncclass& ch1 = *Model().Channel(0, 1);
    w->PanelRefresh();
    const QString unchanged = Text(w->SetupPanel(0), "LabelEsno");
    w->PanelRefresh();
    EXPECT_EQ(Text(w->SetupPanel(0), "LabelEsno"), unchanged);
    ch0.detectorStatus.EbNo = 12.5;
    w->PanelRefresh();
    EXPECT_EQ(Text(w->SetupPanel(0), "LabelEsno").trimmed(), "12.50");
    ch1.signalQuality.PllLocked = 1;
    w->PanelRefresh();
    EXPECT_EQ(w->SetupPanel(1)->findChild<inhouse::ShapeWidget*>("ShapePllLocked")->BrushColor(),
              inhouse::WindowsColors::kLime);
    ch1.voltageStatus.VoltageFault = 1;
    w->PanelRefresh();
    EXPECT_EQ(w->SetupPanel(1)->findChild<inhouse::ShapeWidget*>("ShapeBIT")->BrushColor(),
              inhouse::WindowsColors::kYellow);
    ch0.setup.Bitrate = 500000;
    w->PanelRefresh();
    EXPECT_EQ(Text(w->SetupPanel(0), "LabelBitRate"), "500.00 kBps");
    Model().State().MarkNotLoaded(0, 0);
    w->PanelRefresh();
    EXPECT_TRUE(w->SetupPanel(0)->findChild<QLabel*>("LabelNotLoaded")->isVisibleTo(w->SetupPanel(0)));

    w->show();
    w->PageControl()->setCurrentIndex(2);
    ch1.setup.BertEnable = 1;
    ch1.signalQuality.PatternSync = 1;
    ch1.bertStatus.BitsCounted = 1000;
    ch1.bertStatus.ErrorCount = 7;
    ch0.detectorStatus.EbNo = 8.25;
    w->PanelRefresh();
    EXPECT_EQ(Text(w->LinkAnalysisPanel(1), "LabelErrorCount").trimmed(), "7");
    EXPECT_EQ(Text(w->SetupPanel(0), "LabelEsno").trimmed(), "12.50") << "its page is not on show";
    w->PageControl()->setCurrentIndex(0);
    EXPECT_EQ(Text(w->SetupPanel(0), "LabelEsno").trimmed(), "8.25") << "painted as its page is shown";

    // A hidden card window (closed, or not yet placed) is painted as it is shown; its setup
    // side and its status side follow whichever moved.
    w->hide();
    ch0.detectorStatus.EbNo = 3.5;
    ch0.setup.Bitrate = 250000;
    w->PanelRefresh();
    EXPECT_EQ(Text(w->SetupPanel(0), "LabelEsno").trimmed(), "8.25") << "its window is hidden";
    w->show();
    EXPECT_EQ(Text(w->SetupPanel(0), "LabelEsno").trimmed(), "3.50") << "painted as its window is shown";
    EXPECT_EQ(Text(w->SetupPanel(0), "LabelBitRate"), "250.00 kBps");
}

TEST_F(CardWindowTest, PageChangeDrivesTheLinkAnalysisFlags) {
    TRt61MmiForm* w = Window(0);
    EXPECT_FALSE(console.flags.LinkAnalysisVisible[0][0]);
    w->PageControl()->setCurrentIndex(2);
    EXPECT_FALSE(console.flags.LinkAnalysisVisible[0][0]);
    EXPECT_TRUE(console.flags.LinkAnalysisVisible[0][1]);
    EXPECT_TRUE(Shown(w, "PanelAnalysis2"));
    EXPECT_FALSE(Shown(w, "PanelAnalysis1"));
}

TEST_F(CardWindowTest, LinkAnalysisReLoadResendsBothChannelsAndClearsThatChannelsMarks) {
    TRt61MmiForm* w = Window(1);
    Click(w->LinkAnalysisPanel(1), "LabelBertMode");
    Click(w->SetupPanel(1), "LabelClockPhase");
    Click(w->LinkAnalysisPanel(0), "LabelForcedError");
    const int before = fake->setSetupCalls;
    tones.clear();
    Click(w->LinkAnalysisPanel(1), "PanelBitsyncReload");
    EXPECT_EQ(fake->setSetupCalls, before + 2);
    EXPECT_FALSE(w->LinkAnalysisPanel(1)->NotLoaded());
    EXPECT_FALSE(w->SetupPanel(1)->NotLoaded());
    // Both setups went out through the setup panels' apply: the card runs the other
    // channel's edit too, so its mark goes as well.
    EXPECT_FALSE(w->LinkAnalysisPanel(0)->NotLoaded());
    EXPECT_EQ(fake->lastSetup.BertEnable, 1);
    EXPECT_EQ(tones.size(), 1u);  // one click from the card window
}

TEST_F(CardWindowTest, IrigStatusInSimulateModeFollowsTheSetup) {
    fake->cardCount = 0;
    TRt61MmiForm* w = Window(0);
    EXPECT_EQ(w->windowTitle(), "RT61 Card 1 SIMULATED");
    TIrigReaderMmiForm* irig = w->IrigPanel();
    w->PageControl()->setCurrentIndex(3);  // "Irig": the panel paints only on show
    w->IrigRefresh();
    EXPECT_EQ(Text(irig, "LabelStatus"), "INTERNAL RTC");
    Click(irig, "LabelSource");
    w->IrigRefresh();
    EXPECT_EQ(irig->LastStatus(), 3);
    EXPECT_EQ(Text(irig, "LabelStatus"), "FLYWHEEL");
    Click(irig, "LabelFlywheel");
    w->IrigRefresh();
    EXPECT_EQ(Text(irig, "LabelStatus"), "BUSY");
    EXPECT_GE(irig->LastTime(), 86400.0);
}

TEST_F(CardWindowTest, IrigReLoadSendsTheCardsSetup) {
    TRt61MmiForm* w = Window(1);
    Click(w->IrigPanel(), "LabelCode");
    Click(w->IrigPanel(), "PanelIrigReload");
    EXPECT_EQ(fake->irigLoads, 1);
    EXPECT_EQ(fake->lastIrig.SourceFormat, 1);
    fake->irigTime = std::nan("");
    w->PageControl()->setCurrentIndex(3);
    w->IrigRefresh();
    EXPECT_EQ(Text(w->IrigPanel(), "LabelTime"), "000:00:00:00.000");
}

TEST_F(CardWindowTest, ClosingKeepsThePlaceAndFreesThePanels) {
    TRt61MmiForm* w = Window(0);
    w->move(321, 123);
    w->show();
    w->close();
    EXPECT_TRUE(w->Closed());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->SetupPanel(0), nullptr);
    EXPECT_EQ(w->IrigPanel(), nullptr);
    EXPECT_EQ(console.positions.cards[0].left, w->x());
    EXPECT_EQ(console.positions.cards[0].top, w->y());
}

// A window's Setup page is built with it and the other pages a turn of the event loop
// each after, in the window's colours; turning to a page or asking for a panel builds
// what is left at once, and a window closed first builds nothing more.
TEST_F(CardWindowTest, PagesOffShowAreBuiltInLaterTurnsInTheWindowsColours) {
    Rt61DisplayColours colours;
    colours.background = inhouse::WindowsColors::kBlack;
    auto built = [](TRt61MmiForm* w) {
        return std::make_pair(w->findChildren<TBitsyncLaMmiForm*>().size(),
                              w->findChildren<TIrigReaderMmiForm*>().size());
    };
    const auto none = std::make_pair(qsizetype(0), qsizetype(0)), all = std::make_pair(qsizetype(2), qsizetype(1));
    auto make = [&](int card) {
        auto* w = new TRt61MmiForm(&owner, Model(), card, false, console);
        w->UseCardColours(colours);
        w->BuildCardWindow();
        w->show();
        return w;
    };

    TRt61MmiForm* later = make(0);
    EXPECT_EQ(built(later), none);
    ASSERT_NE(later->SetupPanel(1), nullptr);
    EXPECT_EQ(later->SetupPanel(1)->palette().color(QPalette::Window), inhouse::ColorFromWindows(colours.background));
    colours.background = inhouse::WindowsColors::kGray;  // recoloured before the rest is built
    later->ApplyCardColours(colours);
    QTRY_COMPARE(built(later), all);
    std::vector<QWidget*> panels{later->IrigPanel()};
    for (QWidget* panel : later->findChildren<TBitsyncLaMmiForm*>()) panels.push_back(panel);
    for (QWidget* panel : panels)
        EXPECT_EQ(panel->palette().color(QPalette::Window), inhouse::ColorFromWindows(colours.background))
            << panel->objectName().toStdString();

    delete later;  // the simulator has two cards
    TRt61MmiForm* turned = make(1);
    turned->PageControl()->setCurrentIndex(3);
    EXPECT_EQ(built(turned), all);
    delete turned;
    TRt61MmiForm* asked = make(0);
    EXPECT_NE(asked->LinkAnalysisPanel(1), nullptr);
    EXPECT_EQ(built(asked), all);

    TRt61MmiForm* closed = make(1);
    closed->close();
    QCoreApplication::processEvents();
    QTest::qWait(20);
    EXPECT_EQ(built(closed), none);
    EXPECT_EQ(closed->IrigPanel(), nullptr);
}

TEST_F(CardWindowTest, EveryPageIsReadable) {
    for (int ch = 0; ch < 2; ++ch) Model().Channel(0, ch)->setup.BertEnable = 1;  // all test rows shown
    TRt61MmiForm* w = Window(0);
    w->show();  // the pages laid out
    w->PanelRefresh();
    QTabWidget* pages = w->PageControl();
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        for (const std::string& problem : inhouse::ReadabilityProblems(w))
            ADD_FAILURE() << pages->tabText(page).toStdString() << ": " << problem;
    }
}
