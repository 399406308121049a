/*
 * Builds and paints one channel's link-analysis (bit-error-rate test) panel, docked into a card
 * window. Clicks on the value labels edit the channel's setup record in place. Each edit goes
 * through Changed, which marks the setup edited, asks for the files to be written and repaints.
 * Refresh paints everything from the setup and the channel's last status records, and stores a
 * fingerprint of them. PeriodicRefresh repaints only when that fingerprint moves, and FollowModel
 * repaints when the card model's revision moves. ApplyColours keeps the colours that Refresh and
 * the fingerprint read.
 */
#include "rt61/TBitsyncLaMmiForm.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "PanelPaint.h"
#include "console/WriteAsYouGo.h"
#include "inhouse/DialogsService.h"
#include "inhouse/KeepFormOnDesktop.h"
#include "inhouse/QelBorGenUnit.h"
#include "inhouse/QelBorPromptsUnitQt.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/ShapeWidget.h"
#include "inhouse/ValueLabel.h"
#include "rt61/Rt61BitsyncRules.h"
#include "rt61/Rt61Tables.h"
#include "rt61/progrt61class.h"

namespace rt61 {

using inhouse::Dialogs;
using inhouse::MakeLed;
using inhouse::ValueLabel;
namespace WindowsColors = inhouse::WindowsColors;

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Whole, non-negative count from the library's floating-point counter.
double WholeCount(double v) {
    // Not-a-number, infinities and negatives count as 0, and fractions are dropped; for example
    // 12.7 gives 12.
    if (!std::isfinite(v) || v < 0) return 0;
    return std::floor(v);
}
}  // namespace

TBitsyncLaMmiForm::TBitsyncLaMmiForm(QWidget* host, irig::CardWindowNotice* cardWindow, progrt61class& model,
                                     int channel, int card, const Rt61DisplayColours& colours)
    : QWidget(host), cardWindow_(cardWindow), model_(model), card_(card), channel_(channel),
      bitsync_(model.Channel(card, channel)), setup_(&bitsync_->setup) {
    // The object name counts from 1, so channel 0 gives "BitsyncLaMmiForm1".
    setObjectName(QString("BitsyncLaMmiForm%1").arg(channel + 1));
    Build();
    DockInto(host, this);
    setVisible(true);
    // ApplyColours needs the widgets Build made, and it ends in a Refresh, so the panel is painted
    // before its first show.
    ApplyColours(colours);
    Refresh();
}

void TBitsyncLaMmiForm::Build() {
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    setFixedWidth(212);
    resize(212, 382);
    PanelLinkAnalysis = MakeFrame(this, "PanelLinkAnalysis", QRect(0, 0, 212, 382));
    PanelLinkAnalysis->setProperty("HelpContext", 2370);
    PanelLeds = MakeFrame(PanelLinkAnalysis, "PanelLeds", QRect(4, 4, 204, 30));
    LabelNotLoaded = new QLabel("Not Loaded", PanelLeds);
    LabelNotLoaded->setObjectName("LabelNotLoaded");
    LabelNotLoaded->setGeometry(6, 7, 80, 16);
    PanelBitsyncReload = new QPushButton("Re Load", PanelLeds);
    PanelBitsyncReload->setObjectName("PanelBitsyncReload");
    PanelBitsyncReload->setToolTip("Reload entire RT63 setup");
    PanelBitsyncReload->setGeometry(120, 4, 78, 22);
    connect(PanelBitsyncReload, &QPushButton::clicked, this, &TBitsyncLaMmiForm::PanelBitsyncReloadClick);

    Panel2 = MakeFrame(PanelLinkAnalysis, "Panel2", QRect(4, 38, 204, 340));
    Panel2->setToolTip("Right click to change ber functions");
    // Each row makes a caption and a value label, stores the label through its member pointer and
    // keeps both for colouring. Rows marked testRow are also listed for hiding while the test is
    // off.
    const struct {
        const char* caption;
        const char* captionName;
        ValueLabel** value;
        const char* name;
        bool testRow;
    } rows[] = {
        {"Bert Mode", "LabelBertModeCaption", &LabelBertMode, "LabelBertMode", false},
        {"PRN Pattern", "LabelPrnPatternCaption", &LabelPrnPattern, "LabelPrnPattern", true},
        {"User Pattern", "LabelUserPatternCaption", &LabelUserPattern, "LabelUserPattern", true},
        {"UserPatternLength", "LabelUserPatternLengthCaption", &LabelUserPatternLength, "LabelUserPatternLength", true},
        {"Forced Error", "LabelForcedErrorCaption", &LabelForcedError, "LabelForcedError", true},
        {"Error Count", "LabelErrorCountCaption", &LabelErrorCount, "LabelErrorCount", true},
        {"BER", "LabelBerCaption", &LabelBer, "LabelBer", true}};
    // Rows are 24 apart from y 8, so the seventh, BER, row sits at 8 + 6 × 24 = 152.
    int y = 8;
    for (const auto& r : rows) {
        auto* c = new QLabel(r.caption, Panel2);
        c->setObjectName(r.captionName);
        c->setGeometry(4, y, 104, 17);
        captions_.push_back(c);
        auto* v = new ValueLabel(Panel2, r.name);
        v->setObjectName(r.name);
        c->setBuddy(v);
        v->setGeometry(108, y, 92, 17);
        v->setAlignment(Qt::AlignCenter);
        *r.value = v;
        values_.push_back(v);
        if (r.testRow) testRows_ << c << v;
        y += 24;
    }
    LabelUserPatternLength->setToolTip("Rt61 User Pattern Length Right Click to Change");
    ShapePrnPatternLocked = MakeLed(Panel2, "ShapePrnPatternLocked");
    ShapePrnPatternLocked->setObjectName("ShapePrnPatternLocked");
    ShapePrnPatternLocked->setToolTip("PRN Correlator Locked");
    ShapePrnPatternLocked->SetMeaning("PRN Correlator", "locked, no errors", "errors or no bits counted");
    // Beside the BER value, in room the short "BER" caption leaves.
    captions_.back()->resize(78, 17);
    ShapePrnPatternLocked->setGeometry(86, LabelBer->y(), 17, 17);

    connect(LabelBertMode, &ValueLabel::clicked, this, &TBitsyncLaMmiForm::LabelBertModeClick);
    connect(LabelPrnPattern, &ValueLabel::clicked, this, &TBitsyncLaMmiForm::LabelPrnPatternClick);
    connect(LabelUserPattern, &ValueLabel::clicked, this, &TBitsyncLaMmiForm::LabelUserPatternClick);
    connect(LabelUserPatternLength, &ValueLabel::clicked, this, &TBitsyncLaMmiForm::LabelUserPatternLengthClick);
    connect(LabelForcedError, &ValueLabel::clicked, this, &TBitsyncLaMmiForm::LabelForcedErrorClick);
}

void TBitsyncLaMmiForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    KeepFormOnDesktop(nullptr, this);
    Refresh();
}

void TBitsyncLaMmiForm::Changed() {
    // The order matters: the channel is marked edited before the write is asked for, so the
    // written setup holds the edit, and the repaint shows it.
    bitsync_->SetupEdited();
    console::WriteAsYouGo::Note();
    Refresh();
}

bool TBitsyncLaMmiForm::NotLoaded() const { return bitsync_->NotLoaded(); }

void TBitsyncLaMmiForm::FollowModel() {
    // NeedsPaint reports whether the model state's revision moved since it was last asked; Refresh
    // asks again to mark the paint current.
    if (follower_.NeedsPaint(model_.State())) Refresh();
}

void TBitsyncLaMmiForm::LabelBertModeClick() {
    setup_->BertEnable = setup_->BertEnable ? 0 : 1;
    Changed();
}

void TBitsyncLaMmiForm::LabelPrnPatternClick() {
    // Steps through patterns 0 to 19 and back to 0, and any value out of that range restarts at 0.
    // For example 5 gives 6, 19 gives 0 and -3 gives 0.
    setup_->BertPatternSelect =
        (setup_->BertPatternSelect >= 0 && setup_->BertPatternSelect < 19) ? setup_->BertPatternSelect + 1 : 0;
    Changed();
}

void TBitsyncLaMmiForm::LabelUserPatternClick() {
    const std::string current = FormatHex(rt61::UserPattern(*setup_), 8, false);
    // The input box runs its own event loop, during which the card window and this panel can be
    // destroyed; the QPointer turns null if so.
    const QPointer<TBitsyncLaMmiForm> alive(this);
    std::string answer = Dialogs().Input("Input Pattern", "Enter the FSP pattern in HEX", current);
    if (!alive) return;  // its card window closed meanwhile
    // Only the first 8 characters count, upper-cased before parsing; for example "deadbeef99" is
    // read as "DEADBEEF".
    answer = answer.substr(0, 8);
    std::transform(answer.begin(), answer.end(), answer.begin(), [](unsigned char c) { return std::toupper(c); });
    uint32_t pattern = 0;
    // Not refused: the leading hexadecimal digits count (none gives 0).
    ParseUnsigned(answer, pattern, 16);
    if (pattern == rt61::UserPattern(*setup_)) return;  // cancelled, or the pattern it has
    rt61::SetUserPattern(*setup_, pattern);
    Changed();
}

void TBitsyncLaMmiForm::LabelUserPatternLengthClick() {
    // The setup holds the length minus one, so a stored 15 is shown and offered as 16, and an
    // entered 16 is stored back as 15.
    int32_t length = setup_->BertUserPatLengthMinus1 + 1;
    const QPointer<TBitsyncLaMmiForm> alive(this);
    if (!PromptNumberInRange("Enter the User Pattern Length", length, 32, 10, 1) || !alive) return;
    if (length == setup_->BertUserPatLengthMinus1 + 1) return;  // cancelled, or the value it has
    setup_->BertUserPatLengthMinus1 = length - 1;
    Changed();
}

void TBitsyncLaMmiForm::LabelForcedErrorClick() {
    setup_->BertForceError = setup_->BertForceError ? 0 : 1;
    Changed();
}

void TBitsyncLaMmiForm::PanelBitsyncReloadClick() {
    // The mark clears when the card window's send is taken, not before.
    if (cardWindow_) cardWindow_->HandleNotice(irig::kLinkAnalysisReloadNotice, card_, channel_);
    Refresh();
}

uint64_t TBitsyncLaMmiForm::Fingerprint() const {
    // Covers everything the paint reads that can change without a model revision: the setup, the
    // test counters, the signal quality, the not-loaded mark, the background the LED uses, and
    // ProgramClosing, which freezes the counters.
    return PaintFingerprint(*setup_, bitsync_->bertStatus, bitsync_->signalQuality, bitsync_->NotLoaded(),
                            colours_.background, static_cast<bool>(ProgramClosing));
}

void TBitsyncLaMmiForm::PeriodicRefresh() {
    if (Fingerprint() != painted_) Refresh();
}

void TBitsyncLaMmiForm::Refresh() {
    follower_.NeedsPaint(model_.State());  // this paint is as new as the model
    painted_ = Fingerprint();
    LabelNotLoaded->setVisible(bitsync_->NotLoaded());
    LabelBertMode->setText(setup_->BertEnable ? "Enabled" : "Disabled");
    LabelPrnPattern->setText(Q(rt61::TableText(rt61::kTestPatternTexts, setup_->BertPatternSelect)));
    std::string pattern;
    for (uint8_t b : setup_->BertUserPattern) pattern += FormatHex(b, 2, false);
    LabelUserPattern->setText(Q(pattern));
    LabelUserPatternLength->setText(Q(FormatFixed(setup_->BertUserPatLengthMinus1 + 1, 4, 0)));
    LabelForcedError->setText(setup_->BertForceError ? "On" : "Off");

    // Once the program is closing, the error count, BER and LED keep what they last showed.
    if (!ProgramClosing) {
        const double errors = WholeCount(bitsync_->bertStatus.ErrorCount);
        const double bits = WholeCount(bitsync_->bertStatus.BitsCounted);
        // Both counts must be non-zero: for example 3 errors over 1,000,000 bits gives 3e-6, and
        // no bits gives 0 rather than a division by zero.
        const double ber = (errors != 0 && bits != 0) ? errors / bits : 0.0;
        // The LED takes the panel background when the test is off or the pattern has no sync. It
        // is lime when bits were counted with no errors, else yellow.
        const bool active = setup_->BertEnable && bitsync_->signalQuality.PatternSync;
        if (!active)
            ShapePrnPatternLocked->SetBrushColor(colours_.background);
        else
            ShapePrnPatternLocked->SetBrushColor(ber == 0 && bits > 0 ? WindowsColors::kLime : WindowsColors::kYellow);
        // With the test inactive the count shows "0" whatever the counters hold.
        LabelErrorCount->setText(active ? Q(FormatFixed(errors, 12, 0)) : QString("0"));
        LabelBer->setText(Q(FormatExponent(ber, 5, 4)));
    }
    const bool enabled = setup_->BertEnable != 0;
    for (QWidget* w : testRows_) w->setVisible(enabled);
}

void TBitsyncLaMmiForm::ApplyColours(const Rt61DisplayColours& colours) {
    // Stored first: Refresh paints the inactive LED in colours_.background, and the fingerprint
    // includes it.
    colours_ = colours;
    for (QWidget* w : std::initializer_list<QWidget*>{this, PanelLinkAnalysis, PanelLeds, Panel2})
        PaintBackground(w, colours.background);
    // White on a deep red: red text on the navy panel is too faint to read.
    PaintText(LabelNotLoaded, kNotLoadedRed, WindowsColors::kWhite);
    for (QLabel* c : captions_) PaintText(c, colours.background, colours.captionText);
    // Value labels keep their black background, as on the setup panel.
    for (ValueLabel* v : values_) {
        v->SetBackgroundColor(colours.valueBackground);
        v->SetTextColor(colours.valueText);
    }
    Refresh();
}

}  // namespace rt61
