/*
 * Tests the link analysis panel for card 1, channel 1 on the fake library. The panel is built
 * lazily beside a recording window that stands in for its card window. Clicks on named labels
 * drive the edits, and scripted dialogs answer the prompts. The checks read back the panel's label
 * text, its LED colour, the channel's setup fields and the tones played. A reload sends a notice
 * to the window, and when the window holds a model, that notice applies the channel's setup and
 * clears the "Not Loaded" mark.
 */
#include <gtest/gtest.h>

#include <array>

#include "GuiTestSupport.h"
#include "inhouse/ShapeWidget.h"
#include "inhouse/WindowsColor.h"
#include "rt61/Rt61BitsyncRules.h"
#include "rt61/TBitsyncLaMmiForm.h"

using namespace rt61;

namespace {

using inhouse::ShapeWidget;
namespace WindowsColors = inhouse::WindowsColors;

// Keeps each notice as message, first and second, in arrival order, so a test can check exactly
// what the panel sent.
struct RecordingWindow : irig::CardWindowNotice {
    std::vector<std::array<int, 3>> notices;
    progrt61class* model = nullptr;  // given: a reload notice sends that channel's setup, as a card window does
    void HandleNotice(int message, int first, int second) override {
        notices.push_back({message, first, second});
        // Without a model the notice is only recorded and no setup goes out.
        if (model && message == irig::kLinkAnalysisReloadNotice) model->Channel(first, second)->ApplySetup();
    }
};

class LinkAnalysisPanelTest : public GuiTest {
protected:
    TBitsyncLaMmiForm* Panel() {
        // Made once; setup edits made through Cfg() before the first call are what the new panel
        // first shows.
        if (!panel) panel = new TBitsyncLaMmiForm(&host, &window, Model(), 1, 1);
        return panel;
    }
    devapi::Rt61BitsyncSetup& Cfg() { return Model().Channel(1, 1)->setup; }
    progrt61bitsyncclass& Channel() { return *Model().Channel(1, 1); }
    uint32_t Led() { return Panel()->findChild<ShapeWidget*>("ShapePrnPatternLocked")->BrushColor(); }

    QWidget host;
    RecordingWindow window;
    TBitsyncLaMmiForm* panel = nullptr;
};

}  // namespace

TEST_F(LinkAnalysisPanelTest, TestRowsShowOnlyWhileTheTestIsEnabled) {
    TBitsyncLaMmiForm* p = Panel();
    EXPECT_EQ(Text(p, "LabelBertMode"), "Disabled");
    for (const char* row : {"LabelPrnPattern", "LabelUserPatternCaption", "LabelUserPatternLength", "LabelForcedError",
                            "LabelErrorCount", "LabelBer", "LabelBerCaption"})
        EXPECT_FALSE(Shown(p, row)) << row;
    EXPECT_TRUE(Shown(p, "LabelBertMode"));
    EXPECT_TRUE(Shown(p, "ShapePrnPatternLocked"));

    // The first click turns the test on, shows its rows with their starting values, and marks the
    // setup as not loaded.
    Click(p, "LabelBertMode");
    EXPECT_EQ(Cfg().BertEnable, 1);
    EXPECT_EQ(Text(p, "LabelBertMode"), "Enabled");
    EXPECT_TRUE(Shown(p, "LabelBer"));
    EXPECT_EQ(Text(p, "LabelPrnPattern"), "PRN 15");
    EXPECT_EQ(Text(p, "LabelUserPattern"), "FE6B2840");
    EXPECT_EQ(Text(p, "LabelUserPatternLength"), "32");
    EXPECT_EQ(Text(p, "LabelForcedError"), "Off");
    EXPECT_TRUE(Shown(p, "LabelNotLoaded"));

    // The pattern label steps through a fixed list: eight clicks from PRN 15 reach SPARE, and the
    // ninth wraps round to All 0s.
    for (int i = 0; i < 8; ++i) Click(p, "LabelPrnPattern");
    EXPECT_EQ(Text(p, "LabelPrnPattern"), "SPARE");
    Click(p, "LabelPrnPattern");
    EXPECT_EQ(Text(p, "LabelPrnPattern"), "All 0s");
    Click(p, "LabelForcedError");
    EXPECT_EQ(Cfg().BertForceError, 1);
    EXPECT_EQ(Text(p, "LabelForcedError"), "On");
}

TEST_F(LinkAnalysisPanelTest, UserPatternEntryReadsItsLeadingHexDigits) {
    // Only the leading hex digits count, up to eight, shown upper-case and zero-padded: "12zz"
    // gives 0x12, shown as 00000012, while "1234567890" keeps 12345678.
    const std::pair<const char*, const char*> cases[] = {{"12345", "00012345"},
                                                         {"1234567890", "12345678"},
                                                         {"abcdef", "00ABCDEF"},
                                                         {"12zz", "00000012"},
                                                         {"zz", "00000000"}};
    for (auto [answer, shown] : cases) {
        dialogs.QueueInput(answer);
        Click(Panel(), "LabelUserPattern");
        EXPECT_EQ(Text(Panel(), "LabelUserPattern"), shown) << answer;
    }
    // The first prompt offers the pattern that was current at the time as its default.
    EXPECT_EQ(dialogs.Calls().front().caption, "Input Pattern");
    EXPECT_EQ(dialogs.Calls().front().text, "Enter the FSP pattern in HEX");
    EXPECT_EQ(dialogs.Calls().front().defaultText, "FE6B2840");

    dialogs.QueueInputCancel();  // Cancel hands back the current digits
    Click(Panel(), "LabelUserPattern");
    // The pattern was already 0 after the "zz" entry, so this confirms that Cancel left it
    // unchanged.
    EXPECT_EQ(rt61::UserPattern(Cfg()), 0u);
}

TEST_F(LinkAnalysisPanelTest, LengthPromptChangesOnlyOnAnAcceptedEntry) {
    // The length is stored minus one; 40 is refused, the stored 31 (length 32) stays, and one 800
    // Hz tone sounds.
    dialogs.QueueInput("40");
    Click(Panel(), "LabelUserPatternLength");
    EXPECT_EQ(Cfg().BertUserPatLengthMinus1, 31);  // held at 32
    EXPECT_EQ(TwoTones(), 1);
    // An accepted 7 is stored as 6.
    dialogs.QueueInput("7");
    Click(Panel(), "LabelUserPatternLength");
    EXPECT_EQ(Cfg().BertUserPatLengthMinus1, 6);
    EXPECT_EQ(Text(Panel(), "LabelUserPatternLength"), "7");
    // A non-numeric answer leaves the stored length as it was.
    dialogs.QueueInput("x");
    Click(Panel(), "LabelUserPatternLength");
    EXPECT_EQ(Cfg().BertUserPatLengthMinus1, 6);
}

TEST_F(LinkAnalysisPanelTest, ErrorCountBerAndCorrelatorLed) {
    Cfg().BertEnable = 1;
    Channel().signalQuality.PatternSync = 1;
    struct Case {
        double errors, bits;
        const char* count;
        const char* ber;
        uint32_t led;
    } cases[] = {{0, 1000000, "0", "0.0000E+0000", WindowsColors::kLime},
                 {10, 1000000, "10", "1.0000E-0005", WindowsColors::kYellow},
                 {1, 1000000, "1", "1.0000E-0006", WindowsColors::kYellow},
                 {0, 0, "0", "0.0000E+0000", WindowsColors::kYellow},
                 {-3, 1000000.7, "0", "0.0000E+0000", WindowsColors::kLime}};
    // BER is errors over bits, so 10 / 1000000 shows 1.0000E-0005. A negative count shows as 0,
    // and the LED is lime only for no errors over a nonzero bit count.
    for (const Case& c : cases) {
        Channel().bertStatus.ErrorCount = c.errors;
        Channel().bertStatus.BitsCounted = c.bits;
        Panel()->Refresh();
        EXPECT_EQ(Text(Panel(), "LabelErrorCount"), c.count) << c.errors;
        EXPECT_EQ(Text(Panel(), "LabelBer"), c.ber) << c.errors;
        EXPECT_EQ(Led(), c.led) << c.errors;
    }

    Channel().signalQuality.PatternSync = 0;  // out of sync: no count and a dark LED
    Channel().bertStatus.ErrorCount = 10;
    Panel()->Refresh();
    EXPECT_EQ(Text(Panel(), "LabelErrorCount"), "0");
    EXPECT_EQ(Led(), 6697729u);
}

// The notice carries the panel's card and channel; the window's apply then clears the mark set by
// the click.
TEST_F(LinkAnalysisPanelTest, ReLoadNotifiesTheCardWindowWithCardAndChannel) {
    window.model = &Model();
    Click(Panel(), "LabelBertMode");
    EXPECT_TRUE(Shown(Panel(), "LabelNotLoaded"));
    Click(Panel(), "PanelBitsyncReload");
    ASSERT_EQ(window.notices.size(), 1u);
    EXPECT_EQ(window.notices[0], (std::array<int, 3>{710, 1, 1}));
    EXPECT_FALSE(Shown(Panel(), "LabelNotLoaded"));
}

TEST_F(LinkAnalysisPanelTest, APromptCancelledOrAnsweredWithTheValueItHasChangesNothing) {
    window.model = &Model();
    // The reload first clears every mark, so any mark or revision change seen afterwards could
    // only come from the prompts below.
    Click(Panel(), "PanelBitsyncReload");
    ASSERT_FALSE(Panel()->NotLoaded());
    const uint64_t revision = Model().State().Revision();
    dialogs.QueueInputCancel();
    Click(Panel(), "LabelUserPatternLength");
    // 32 is the length already held, so this answer edits nothing.
    dialogs.QueueInput("32");
    Click(Panel(), "LabelUserPatternLength");
    dialogs.QueueInputCancel();
    Click(Panel(), "LabelUserPattern");
    EXPECT_FALSE(Panel()->NotLoaded());
    EXPECT_FALSE(Shown(Panel(), "LabelNotLoaded"));
    EXPECT_EQ(Model().State().Revision(), revision);
}
