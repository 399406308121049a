/*
 * GoogleTest cases for the setup panel of one bitsync channel on card 0. The panel edits the
 * model's Rt61BitsyncSetup through labels that cycle when clicked, popup menus and a bit-rate
 * prompt. Cases may write the model through Cfg before the panel exists, since Panel builds it on
 * first use and it paints from the model. The checks cover the shown strings, the fields written,
 * the NotLoaded label that an edit raises and a reload clears, and the send made by reload.
 * Refresh is driven by hand to check LED colours and the sizes of the confidence and density bars.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <cmath>

#include "GuiTestSupport.h"
#include "inhouse/QelBorGenUnit.h"
#include "inhouse/ShapeWidget.h"
#include "inhouse/WindowsColor.h"
#include "rt61/Rt61BitsyncRules.h"
#include "rt61/TRt61SetupMMIForm.h"

using namespace rt61;

namespace {

using inhouse::ShapeWidget;
namespace WindowsColors = inhouse::WindowsColors;

class SetupPanelTest : public GuiTest {
protected:
    // Builds the panel once, under host. The channel argument counts only on the first call; later
    // calls return that same panel.
    TRt61SetupMMIForm* Panel(int channel = 0) {
        if (!panel) panel = new TRt61SetupMMIForm(&host, Model(), channel, 0, flags);
        return panel;
    }
    // Writes here before the first Panel call are what a fresh panel paints.
    devapi::Rt61BitsyncSetup& Cfg(int channel = 0) { return Model().Channel(0, channel)->setup; }
    // If the action is missing, ASSERT_NE leaves only this helper and the test goes on. The
    // failure message names the action.
    void Choose(const char* actionName) {
        // The entries are made as the menus are first opened, as the operator opens one.
        for (QMenu* menu : Panel()->findChildren<QMenu*>()) emit menu->aboutToShow();
        auto* action = Panel()->findChild<QAction*>(actionName);
        ASSERT_NE(action, nullptr) << actionName;
        action->trigger();
    }
    ShapeWidget* Shape(const char* name) { return Panel()->findChild<ShapeWidget*>(name); }
    bool NotLoadedShown() { return Shown(Panel(), "LabelNotLoaded"); }

    // Parent for the panel, so the panel needs no window of its own.
    QWidget host;
    TRt61SetupMMIForm* panel = nullptr;
};

}  // namespace

// Channel index 1 is shown as "Channel 2". NotLoaded stays up until a reload click sends the
// setup.
TEST_F(SetupPanelTest, FreshPanelShowsTheChannelDefaults) {
    TRt61SetupMMIForm* p = Panel(1);
    EXPECT_EQ(Text(p, "LabelBsLabel"), "Bitsync Channel 2");
    EXPECT_EQ(Text(p, "LabelBitRate"), "2.0000 MBps");
    EXPECT_EQ(Text(p, "LabelSource"), "SE Input 1");
    EXPECT_EQ(Text(p, "LabelInputCode"), "NRZL");
    EXPECT_EQ(Text(p, "LabelBw"), "0.10");
    EXPECT_EQ(Text(p, "LabelInputImpedence"), "50 Ohm");
    EXPECT_EQ(Text(p, "LabelDetMethod"), "Integrate/Dump");
    EXPECT_EQ(Text(p, "LabelClockPhase"), "0 Deg");
    EXPECT_TRUE(NotLoadedShown()) << "nothing was sent to the card yet";
    Click(p, "PanelBitsyncReload");
    EXPECT_FALSE(NotLoadedShown());
}

// The source cycles through five choices and wraps. "PCM Sim Ch" stores InputSelect 0 with
// loopback 1, and the next click clears the loopback. Each edit raises NotLoaded.
TEST_F(SetupPanelTest, CyclingLabelsStepThroughTheirChoices) {
    TRt61SetupMMIForm* p = Panel();
    const char* sources[] = {"SE Input 2", "Diff Input", "Int BSync PRN", "PCM Sim Ch", "SE Input 1"};
    for (const char* expected : sources) {
        Click(p, "LabelSource");
        EXPECT_EQ(Text(p, "LabelSource"), expected);
        if (QString(expected) == "PCM Sim Ch") {
            EXPECT_EQ(Cfg().InputSelect, 0);
            EXPECT_EQ(Cfg().Rt70PcmSimLoopback, 1);
        }
    }
    EXPECT_EQ(Cfg().Rt70PcmSimLoopback, 0);
    EXPECT_TRUE(NotLoadedShown());

    for (const char* phase : {"90 Deg", "180 Deg", "270 Deg", "0 Deg"}) {
        Click(p, "LabelClockPhase");
        EXPECT_EQ(Text(p, "LabelClockPhase"), phase);
    }
    EXPECT_EQ(Cfg().PcmOutClockPhase, 0);

    // The detection method steps from Integrate/Dump to RRC with beta 30, then beta 70, then back,
    // setting BitDm to 1 and then 0.
    Click(p, "LabelDetMethod");
    EXPECT_EQ(Text(p, "LabelDetMethod"), "RRC   0.3");
    EXPECT_EQ(Cfg().BitDm, 1);
    EXPECT_EQ(Cfg().RrcFilterBeta, 30);
    Click(p, "LabelDetMethod");
    EXPECT_EQ(Cfg().RrcFilterBeta, 70);
    Click(p, "LabelDetMethod");
    EXPECT_EQ(Text(p, "LabelDetMethod"), "Integrate/Dump");
    EXPECT_EQ(Cfg().BitDm, 0);

    // The check box sets only DisableOutputAnEsno5; EnhancedAcqMode stays 0.
    p->findChild<QCheckBox*>("CheckBoxNrzlDisableEsno")->click();
    EXPECT_EQ(Cfg().DisableOutputAnEsno5, 1);
    EXPECT_EQ(Cfg().EnhancedAcqMode, 0);
}

TEST_F(SetupPanelTest, MenusWriteTheirTagAndImpedanceFollowsTheInput) {
    TRt61SetupMMIForm* p = Panel();
    // Clicking the label pops up its 27-entry menu. The number in an action's name is the value
    // stored, e.g. SubMenuOutputCode26 stores PcmOutputCode 26.
    Click(p, "LabelInputCode");
    EXPECT_TRUE(p->findChild<QMenu*>("PopupMenuInputCode")->isVisible());
    p->findChild<QMenu*>("PopupMenuInputCode")->hide();
    EXPECT_EQ(p->findChild<QMenu*>("PopupMenuInputCode")->actions().size(), 27);
    Choose("SubMenuOutputCode26_Single");
    EXPECT_EQ(Cfg().PcmOutputCode, 26);
    EXPECT_EQ(Text(p, "LabelOutputCode"), "K7_VITERBI_NRZM");
    Choose("SubMenuTapeOutputCode19_Single");
    EXPECT_EQ(Text(p, "LabelTapeOutputCode"), "DMM");
    EXPECT_TRUE(NotLoadedShown());

    Choose("SubMenuInputImpedence3_Single");
    EXPECT_EQ(Text(p, "LabelInputImpedence"), "1000 Ohm");
    Click(p, "LabelSource");
    Click(p, "LabelSource");  // "Diff Input"
    // A chosen impedance index that the differential input lacks reads "Invalid". The label then
    // opens the Diff menu instead of the single-ended one.
    EXPECT_EQ(Text(p, "LabelInputImpedence"), "Invalid");
    Click(p, "LabelInputImpedence");
    EXPECT_TRUE(p->findChild<QMenu*>("PopupMenuInputImpedenceDiff")->isVisible());
    p->findChild<QMenu*>("PopupMenuInputImpedenceDiff")->hide();
    Choose("SubMenuInputImpedenceDiff1_Single");  // "Invalid" is stored like any index
    EXPECT_EQ(Cfg().InputImpedence, 1);
}

TEST_F(SetupPanelTest, BitRatePromptAndLoopBandwidthRule) {
    TRt61SetupMMIForm* p = Panel();
    Choose("SubMenuLoopBandwidth0_Single");
    EXPECT_EQ(Text(p, "LabelBw"), "0.05");  // 1 MBps needs band 2: raised at once
    Cfg().LoopBw = 0;

    // 500000 is taken as typed and the loop bandwidth falls back to "0.02". The prompt's caption
    // states the range 10 to 45000000, and the log records the over-maximum fallback.
    dialogs.QueueInput("500000");
    Click(p, "LabelBitRate");
    EXPECT_EQ(Cfg().Bitrate, 500000);
    EXPECT_EQ(Text(p, "LabelBitRate"), "500.00 kBps");
    EXPECT_EQ(Text(p, "LabelBw"), "0.02");
    ASSERT_FALSE(dialogs.Calls().empty());
    EXPECT_EQ(dialogs.Calls().back().text, "Enter the Bit Rate");
    EXPECT_EQ(dialogs.Calls().back().caption, "Input Range 10 - 45000000");
    const std::string log = folder.LogText();
    EXPECT_NE(log.find("Exceeded Maximum Loop BandWidth for Bitrate selected"), std::string::npos);
    EXPECT_NE(log.find(" ... setting to maximum Loop BandWidth"), std::string::npos);

    // Text that is not a number leaves the rate unchanged and sounds one alarm.
    dialogs.QueueInput("12abc");
    Click(p, "LabelBitRate");
    EXPECT_EQ(Cfg().Bitrate, 500000);
    EXPECT_EQ(Alarms(), 1);

    // Values below the range are raised to 10 and sound the two tones once.
    dialogs.QueueInput("5");
    Click(p, "LabelBitRate");
    EXPECT_EQ(Cfg().Bitrate, 10);
    EXPECT_EQ(Text(p, "LabelBitRate"), "10.00 Bps");
    EXPECT_EQ(TwoTones(), 1);
}

// Choosing input code 15 (BIOL) takes the rate from 30000000 down to 22500000 and the loop
// bandwidth from 2 up to 6.
TEST_F(SetupPanelTest, BiphaseInputCodeLowersTheRateAndRaisesTheLoop) {
    Cfg().Bitrate = 30000000;
    Cfg().LoopBw = 2;
    TRt61SetupMMIForm* p = Panel();
    Choose("SubMenuInputCode15_Single");
    EXPECT_EQ(Cfg().PcmInputCode, 15);
    EXPECT_EQ(Cfg().Bitrate, 22500000);
    EXPECT_EQ(Cfg().LoopBw, 6);
    EXPECT_EQ(Text(p, "LabelBitRate"), "22.5000 MBps");
    EXPECT_EQ(Text(p, "LabelInputCode"), "BIOL");
}

// Reload sends the model's current fields in one call, clears NotLoaded and leaves no channel
// marked busy.
TEST_F(SetupPanelTest, ReLoadSendsTheSetupAndClearsNotLoaded) {
    TRt61SetupMMIForm* p = Panel();
    Click(p, "LabelDetMethod");
    ASSERT_TRUE(NotLoadedShown());
    const int before = fake->setSetupCalls;
    Click(p, "PanelBitsyncReload");
    EXPECT_EQ(fake->setSetupCalls, before + 1);
    EXPECT_EQ(fake->lastSetup.BitDm, 1);
    EXPECT_EQ(fake->lastSetup.RrcFilterBeta, 30);
    EXPECT_FALSE(NotLoadedShown());
    EXPECT_FALSE(flags.AnyBusy());
}

// Beta 50 is not offered, so the panel paints RRC 0.3 and, on reload, sends 30 and writes 30 back
// to the model.
TEST_F(SetupPanelTest, UnofferedRrcBetaIsShownAsThePanelsChoiceAndSentAsIt) {
    Cfg().BitDm = 1;
    Cfg().RrcFilterBeta = 50;
    EXPECT_EQ(Text(Panel(), "LabelDetMethod"), "RRC   0.3");
    EXPECT_EQ(Cfg().RrcFilterBeta, 50) << "painting never writes the model";
    Click(Panel(), "PanelBitsyncReload");
    EXPECT_EQ(fake->lastSetup.RrcFilterBeta, 30);
    EXPECT_EQ(Cfg().RrcFilterBeta, 30);
}

// A set flag lights lime and a clear one yellow, and a voltage fault turns the BIT light yellow.
// EbNo -25 reads "-10.00", and a NaN afterwards leaves that text unchanged. AGC 1.256 rounds to
// "1.26".
TEST_F(SetupPanelTest, StatusLedsAndReadouts) {
    progrt61bitsyncclass& ch = *Model().Channel(0, 0);
    ch.signalQuality.PllLocked = 1;
    ch.signalQuality.QualityAboveThreshold = 0;
    ch.signalQuality.SignalAboveThreshold = 1;
    ch.voltageStatus.VoltageFault = 1;
    ch.detectorStatus.EbNo = -25;
    ch.detectorStatus.AgcThreshold = 1.256;
    Panel()->Refresh();
    EXPECT_EQ(Shape("ShapePllLocked")->BrushColor(), WindowsColors::kLime);
    EXPECT_EQ(Shape("ShapeInputSignalThreshold")->BrushColor(), WindowsColors::kLime);
    EXPECT_EQ(Shape("ShapeInputQualityThreshold")->BrushColor(), WindowsColors::kYellow);
    EXPECT_EQ(Shape("ShapeBIT")->BrushColor(), WindowsColors::kYellow);
    EXPECT_EQ(Text(Panel(), "LabelEsno"), "-10.00");
    EXPECT_EQ(Text(Panel(), "LabelAgc"), "1.26");
    ch.detectorStatus.EbNo = std::nan("");
    Panel()->Refresh();
    EXPECT_EQ(Text(Panel(), "LabelEsno"), "-10.00");
}

TEST_F(SetupPanelTest, ConfidenceAndDensityBars) {
    progrt61bitsyncclass& ch = *Model().Channel(0, 0);
    TRt61SetupMMIForm* p = Panel();
    QWidget* conf = p->findChild<QWidget*>("PanelBsConfLevelSums");
    // Bar heights are scaled to the panel height less 45 pixels, and bars stand 5 pixels above the
    // label's top.
    const int usable = conf->height() - 45;
    const int baseline = p->findChild<QWidget*>("LabelConfidenceLabel")->y() - 5;

    // The four counts add to 100, and the confidence bar ShapeC is drawn at full usable height,
    // green, with a 100 % tooltip.
    ch.detectorStatus.Definite0s = 1;  // 1 % is still drawn 5 pixels high
    ch.detectorStatus.Strong0s = 50;
    ch.detectorStatus.Definite1s = 0;
    ch.detectorStatus.Strong1s = 49;
    p->Refresh();
    EXPECT_EQ(Shape("ShapeMADefinite")->height(), 5);
    EXPECT_EQ(Shape("ShapeMADefinite")->y(), baseline - 5);
    EXPECT_EQ(Shape("ShapeB1Strong")->height(), static_cast<int>(RoundToInt(0.5 * usable)));
    EXPECT_EQ(Shape("ShapeC")->height(), usable);  // 100 %
    EXPECT_EQ(Shape("ShapeB1Strong")->BrushColor(), 8716164u);
    EXPECT_EQ(Shape("ShapeC")->BrushColor(), WindowsColors::kGreen);
    EXPECT_EQ(Shape("ShapeC")->toolTip(), "Confidence 100%");
    EXPECT_EQ(Text(p, "LabelConfidence"), "100 % ");

    const int densityUsable = p->findChild<QWidget*>("PanelBsDutyCycle")->height() - 45;
    struct Case {
        int density;
        uint32_t colour;
    } cases[] = {{95, WindowsColors::kYellow}, {100, WindowsColors::kRed},   {50, WindowsColors::kLime},
                 {0, WindowsColors::kRed},     {10, WindowsColors::kYellow}, {11, WindowsColors::kLime}};
    for (const Case& c : cases) {
        ch.detectorStatus.OnesDensity = c.density;
        p->Refresh();
        EXPECT_EQ(Shape("ShapeDutyCycle1s")->BrushColor(), c.colour) << c.density;
        EXPECT_EQ(Shape("ShapeDutyCycle0s")->BrushColor(), c.colour) << c.density;
        EXPECT_EQ(Shape("ShapeDutyCycle1s")->height(), static_cast<int>(RoundToInt(c.density * 0.01 * densityUsable)));
        EXPECT_EQ(Shape("ShapeDutyCycle0s")->toolTip(), QString("Zeros %1%").arg(100 - c.density));
    }
    // The label keeps the last case's value, 11.
    EXPECT_EQ(Text(p, "LabelDensity"), "11 % ");
}
