/*
 * Drives the IRIG reader panel through its named child labels, as a user would, against a
 * recording card window and a real card model state. The fixture hooks the tone player so the
 * click sounds can be counted. The tests cover both layouts, the "Not Loaded" mark and Re Load,
 * following a model change made elsewhere, time and status painting, and colours.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "inhouse/ValueLabel.h"
#include "inhouse/WindowsColor.h"
#include "irig/IrigReaderMmiForm.h"
#include "platform/Sound.h"

namespace {

// Records the notices; a reload notice "sends" the setup, taken or refused as told.
struct RecordingWindow : irig::CardWindowNotice {
    // Each notice as message, first and second argument, in the order sent.
    std::vector<std::array<int, 3>> notices;
    console::CardModelState* state = nullptr;
    bool cardTakes = true;
    void HandleNotice(int message, int first, int second) override {
        notices.push_back({message, first, second});
        // Answers a reload notice by reporting a send result for the card given as the first
        // argument, taken or refused as cardTakes says.
        if (state && message == irig::kIrigReloadNotice) state->SendResult(first, 2, true, cardTakes, "Card", 1);
    }
};

class IrigPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Collects every tone as frequency and duration instead of sounding it.
        platform::SetToneRecorder([this](unsigned f, unsigned d) { tones.push_back({f, d}); });
    }
    // Clears the recorder so later tests sound normally.
    void TearDown() override { platform::SetToneRecorder({}); }

    QString Text(TIrigReaderMmiForm& form, const char* name) {
        auto* label = form.findChild<QLabel*>(name);
        EXPECT_NE(label, nullptr) << name;
        return label ? label->text() : QString();
    }
    void Click(TIrigReaderMmiForm& form, const char* name) {
        auto* w = form.findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name;
        QTest::mouseClick(w, Qt::LeftButton);
    }

    // The panel docks into host; the setup, track and state are the card model the panel edits in
    // place.
    QWidget host;
    devapi::IrigSetup setup;
    int32_t track = 0;
    console::CardModelState state;
    RecordingWindow window;
    std::vector<std::pair<unsigned, unsigned>> tones;
};

}  // namespace

TEST_F(IrigPanelTest, NewCardShowsItsDefaults) {
    TIrigReaderMmiForm form(&host, IrigPanelLayout::Rt61, 1, &setup, &track, &window, state, 2);
    host.show();
    EXPECT_EQ(Text(form, "LabelCode"), "IRIG B");
    EXPECT_EQ(Text(form, "LabelSource"), "Internal RTC");
    EXPECT_EQ(Text(form, "LabelFlywheel"), "Enabled");
    EXPECT_EQ(Text(form, "LabelTrack"), "REALTIME");
    EXPECT_EQ(Text(form, "LabelStatus"), "INTERNAL RTC");
    // The Rt61 layout fixes the panel at 434 x 99.
    EXPECT_EQ(form.size(), QSize(434, 99));
    // A fresh card's reader unit is not marked, so the mark is hidden.
    EXPECT_FALSE(form.findChild<QLabel*>("LabelNotLoaded")->isVisibleTo(&form));
}

TEST_F(IrigPanelTest, Rt61ClicksAreMarkedUntilReLoadSendsThem) {
    window.state = &state;
    TIrigReaderMmiForm form(&host, IrigPanelLayout::Rt61, 2, &setup, &track, &window, state, 2);
    // Three clicks step through all three formats and back to the first, so both the label and the
    // setup end on format 0.
    for (int i = 0; i < 3; ++i) Click(form, "LabelCode");
    EXPECT_EQ(Text(form, "LabelCode"), "IRIG B");
    EXPECT_EQ(setup.SourceFormat, 0);
    Click(form, "LabelTrack");
    // The track word is stepped at once, from 0 "REALTIME" to 1 "HALF RATE".
    EXPECT_EQ(track, 1);
    EXPECT_EQ(Text(form, "LabelTrack"), "HALF RATE");
    EXPECT_TRUE(form.NotLoaded());
    EXPECT_TRUE(form.findChild<QLabel*>("LabelNotLoaded")->isVisibleTo(&form));
    // In this layout a change is only marked; nothing reaches the card window before Re Load.
    EXPECT_TRUE(window.notices.empty());

    Click(form, "PanelIrigReload");
    EXPECT_FALSE(form.NotLoaded());
    EXPECT_FALSE(form.findChild<QLabel*>("LabelNotLoaded")->isVisibleTo(&form));
    ASSERT_EQ(window.notices.size(), 1u);
    // One notice, with the panel's card 2 as its first argument.
    EXPECT_EQ(window.notices[0], (std::array<int, 3>{102400, 2, 0}));
    ASSERT_EQ(tones.size(), 3u);  // click, 10 ms pause, click
    EXPECT_EQ(tones[1].first, 0u);
    EXPECT_EQ(tones[1].second, 10u);
}

TEST_F(IrigPanelTest, Rt61ReLoadTheCardRefusesKeepsTheMark) {
    window.state = &state;
    // The card refuses: the reload's send result reports the setup as not taken.
    window.cardTakes = false;
    TIrigReaderMmiForm form(&host, IrigPanelLayout::Rt61, 1, &setup, &track, &window, state, 2);
    Click(form, "LabelFlywheel");
    Click(form, "PanelIrigReload");
    // A refused send leaves the unit marked "Not Loaded".
    EXPECT_TRUE(form.NotLoaded());
    EXPECT_TRUE(form.findChild<QLabel*>("LabelNotLoaded")->isVisibleTo(&form));
}

TEST_F(IrigPanelTest, FollowsAChangeOfTheModelMadeElsewhere) {
    TIrigReaderMmiForm form(&host, IrigPanelLayout::Rt61, 0, &setup, &track, &window, state, 2);
    // Edits the shared record directly, as a recall of a setup would, without going through the
    // panel.
    setup.SourceFormat = 1;  // a recalled setup: "IRIG A"
    setup.SourceExternal = 1;
    form.FollowModel();
    EXPECT_EQ(Text(form, "LabelCode"), "IRIG B") << "nothing moved the revision: nothing to repaint";
    // Marking the unit moves the model's revision, which is what FollowModel repaints on.
    state.MarkNotLoaded(0, 2);
    form.FollowModel();
    EXPECT_EQ(Text(form, "LabelCode"), "IRIG A");
    EXPECT_EQ(Text(form, "LabelSource"), "External");
    EXPECT_TRUE(form.findChild<QLabel*>("LabelNotLoaded")->isVisibleTo(&form));
}

TEST_F(IrigPanelTest, StatusFollowsTheSourceAndTimeIsFormatted) {
    TIrigReaderMmiForm form(&host, IrigPanelLayout::Rt61, 0, &setup, &track, &window, state, 2);
    host.show();
    // 86400.5 seconds of the year are one day and half a second, shown as day 001 with
    // milliseconds.
    form.StatusDisplay(3, 86400.5);
    EXPECT_EQ(Text(form, "LabelTime"), "001:00:00:00.500");
    EXPECT_EQ(Text(form, "LabelStatus"), "INTERNAL RTC");
    Click(form, "LabelSource");
    EXPECT_EQ(Text(form, "LabelSource"), "External");
    // The stored status 3 is shown once the source becomes external.
    EXPECT_EQ(Text(form, "LabelStatus"), "FLYWHEEL");
    // Status 8 has no text, and a negative time is shown as the X placeholder.
    form.StatusDisplay(8, -1);
    EXPECT_EQ(Text(form, "LabelStatus"), "");
    EXPECT_EQ(Text(form, "LabelTime"), "XXX:XX:XX:XX.XXX");
}

// On a card window page not on show, or in a hidden card window, the panel keeps what it
// is given (the metrics read the status) and paints it the moment it is shown, not a
// refresh later.
TEST_F(IrigPanelTest, OffItsPageItStoresTheStatusAndPaintsItWhenShown) {
    // The panel sits on its own page inside host, so the page can be hidden alone.
    auto* page = new QWidget(&host);
    TIrigReaderMmiForm form(page, IrigPanelLayout::Rt61, 0, &setup, &track, &window, state, 2);
    host.show();
    form.StatusDisplay(1, 86400.5);
    page->hide();
    // Changed while hidden, so the status painted on showing uses the external source.
    setup.SourceExternal = 1;
    form.StatusDisplay(3, 90061.25);
    EXPECT_EQ(form.LastStatus(), 3);
    EXPECT_EQ(form.LastTime(), 90061.25);
    EXPECT_EQ(Text(form, "LabelTime"), "001:00:00:00.500") << "not painted while its page is hidden";
    page->show();
    // 90061.25 is 86400 + 3600 + 60 + 1.25: day 1, 01:01:01.250, painted by showing the page with
    // no further refresh.
    EXPECT_EQ(Text(form, "LabelTime"), "001:01:01:01.250");
    EXPECT_EQ(Text(form, "LabelStatus"), "FLYWHEEL");

    host.hide();
    form.StatusDisplay(1, 172800.0);
    EXPECT_EQ(form.LastTime(), 172800.0);
    EXPECT_EQ(Text(form, "LabelTime"), "001:01:01:01.250") << "not painted while its window is hidden";
    host.show();
    // 172800 seconds are exactly two days.
    EXPECT_EQ(Text(form, "LabelTime"), "002:00:00:00.000");
}

TEST_F(IrigPanelTest, Rt63LayoutSendsEveryChangeAtOnce) {
    TIrigReaderMmiForm form(&host, IrigPanelLayout::Rt63, 3, &setup, &track, &window, state, 2);
    // The Rt63 layout is 212 x 131 and has neither a Re Load button nor a "Not Loaded" mark.
    EXPECT_EQ(form.size(), QSize(212, 131));
    EXPECT_EQ(form.findChild<QWidget*>("PanelIrigReload"), nullptr);
    EXPECT_EQ(form.findChild<QWidget*>("LabelNotLoaded"), nullptr);
    Click(form, "LabelFlywheel");
    // The click alone writes the record, turning the flywheel from its default on to off.
    EXPECT_EQ(setup.FlywheelEnabled, 0);
    EXPECT_EQ(Text(form, "LabelFlywheel"), "Off");
    EXPECT_FALSE(form.NotLoaded());
    ASSERT_EQ(window.notices.size(), 1u);
    EXPECT_EQ(window.notices[0], (std::array<int, 3>{102400, 0, 0}));
    // A change sent at once sounds two tones, against three for a Re Load in the Rt61 layout.
    EXPECT_EQ(tones.size(), 2u);
}

TEST_F(IrigPanelTest, ColouringFollowsTheDisplayColours) {
    TIrigReaderMmiForm form(&host, IrigPanelLayout::Rt61, 0, &setup, &track, &window, state, 2);
    form.ApplyColours(6697729, 65535, 16777215);
    auto colour = [&](const char* name, QPalette::ColorRole role) {
        return inhouse::WindowsFromColor(form.findChild<QWidget*>(name)->palette().color(role));
    };
    EXPECT_EQ(colour("LabelCodeCaption", QPalette::WindowText), 16777215u);
    EXPECT_EQ(colour("LabelCodeCaption", QPalette::Window), 6697729u);
    EXPECT_EQ(colour("LabelTime", QPalette::WindowText), 65535u);
    EXPECT_EQ(colour("Panel1", QPalette::Window), 6697729u);
    auto* code = form.findChild<inhouse::ValueLabel*>("LabelCode");
    // Value labels keep a background of 0 and take the value text colour.
    EXPECT_EQ(code->BackgroundColor(), 0u);
    EXPECT_EQ(code->TextColor(), 65535u);
}
