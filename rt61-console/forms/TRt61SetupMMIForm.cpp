/*
 * One bitsync channel's setup panel, which shows and edits the channel's setup record held in the
 * model. It has value labels, four option boxes, status LEDs, Eb/No and AGC readouts, and bars for
 * detector confidence and ones density. Click handlers and six popup menus write into the record
 * directly. Each edit then goes through Changed, which marks the channel edited, notes it for
 * writing and repaints everything. Send pushes the record to the card, and Apply does the same
 * after a busy mark and a pause. PeriodicRefresh compares fingerprints of the setup and of the
 * status with those last painted and redraws only the half that differs.
 */
#include "rt61/TRt61SetupMMIForm.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "PanelPaint.h"
#include "console/DoubleTick.h"
#include "console/WriteAsYouGo.h"
#include "inhouse/CmnProgUtilsUnit.h"
#include "inhouse/QelBorGenUnit.h"
#include "inhouse/QelBorMenusUnit.h"
#include "inhouse/QelBorPromptsUnitQt.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/Readability.h"
#include "inhouse/ShapeWidget.h"
#include "inhouse/ValueLabel.h"
#include "platform/Clock.h"
#include "rt61/Rt61BitsyncRules.h"
#include "rt61/Rt61Tables.h"
#include "rt61/progrt61class.h"

namespace rt61 {

using inhouse::MakeBar;
using inhouse::MakeIndicatorsVisible;
using inhouse::MakeLed;
using inhouse::MenuItemTag;
using inhouse::ShapeWidget;
using inhouse::ValueLabel;
namespace WindowsColors = inhouse::WindowsColors;

namespace {

// Brush for the two Strong bars, alongside Lime for the Definite bars and Green for the Confidence
// bar.
constexpr uint32_t kLightGreen = 8716164;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The unit switches at 1000 and 1000000. For example, 2500000 shows as 2.5 in MBps, 9600 as 9.6 in
// kBps and 500 in Bps.
std::string BitRateText(int32_t rate) {
    if (rate >= 1000000) return FormatFixed(rate / 1000000.0, 8, 4) + " MBps";
    if (rate >= 1000) return FormatFixed(rate / 1000.0, 8, 2) + " kBps";
    return FormatFixed(rate, 8, 2) + " Bps";
}

std::string Percent(int64_t v) { return FormatFixed(static_cast<double>(v), 3, 0); }

}  // namespace

// Steps run in order: widgets are built and docked, the cached indices are read from the setup,
// and colours are applied. Only then are both guards cleared, so the first full paint is the
// Refresh that follows.
TRt61SetupMMIForm::TRt61SetupMMIForm(QWidget* host, progrt61class& model, int channel, int card, ConsoleFlags& flags,
                                     const Rt61DisplayColours& colours)
    : QWidget(host), model_(model), flags_(flags), card_(card), channel_(channel),
      bitsync_(model.Channel(card, channel)) {
    setObjectName(QString("Rt61SetupMMIForm%1").arg(channel + 1));
    Build();
    DockInto(host, this);
    LabelBsLabel->setText(QString("Bitsync Channel %1").arg(channel + 1));
    detectorIndex_ = rt61::DetectorIndexOf(bitsync_->setup);
    sourceIndex_ = rt61::SourceIndexOf(bitsync_->setup);
    // Starts with this channel's link-analysis flag cleared. The card window's PageControl1Change
    // sets it again from the current tab.
    flags_.LinkAnalysisVisible[card][channel] = false;
    ApplyColours(colours);
    refreshGuard_ = applying_ = false;
    Refresh();
    // The menus' entries (over a hundred actions a panel) are made as a menu is first
    // opened, not with every card window.
    for (QMenu* menu : {PopupMenuLoopBw, PopupMenuInputCode, PopupMenuOutputCode, PopupMenuTapeOutputCode,
                        PopupMenuInputImpedence, PopupMenuInputImpedenceDiff})
        connect(menu, &QMenu::aboutToShow, this, [this] {
            // All six menus connect here, but menusBuilt_ lets only the first opening of any of
            // them fill all six.
            if (menusBuilt_) return;
            menusBuilt_ = true;
            BuildMenus();
        });
}

// Rows sit 19 pixels apart starting at y 4, so row 0 is at 4 and row 8 at 156. The caption and
// value go into captions_ and values_, which ApplyColours walks.
ValueLabel* TRt61SetupMMIForm::AddSetting(QWidget* parent, int row, const char* caption, const char* name,
                                          const char* hint) {
    const int y = 4 + row * 19;
    auto* c = new QLabel(caption, parent);
    c->setObjectName(QString(name) + "Caption");
    c->setGeometry(4, y, 100, 17);
    captions_.push_back(c);
    auto* v = new ValueLabel(parent, name);
    v->setObjectName(name);
    c->setBuddy(v);
    v->setGeometry(106, y, 114, 17);
    v->setAlignment(Qt::AlignCenter);
    if (hint) v->setToolTip(hint);
    values_.push_back(v);
    return v;
}

// Creates the widgets and their geometry only. Values, colours and bar sizes come later, from
// ApplyColours and the paint methods.
void TRt61SetupMMIForm::Build() {
    setFixedWidth(424);
    resize(424, 345);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    LabelBsLabel = new QLabel(this);
    LabelBsLabel->setObjectName("LabelBsLabel");
    QFont bold = LabelBsLabel->font();
    bold.setBold(true);
    LabelBsLabel->setFont(bold);
    LabelBsLabel->setGeometry(6, 4, 170, 18);
    LabelNotLoaded = new QLabel("Not Loaded", this);
    LabelNotLoaded->setObjectName("LabelNotLoaded");
    LabelNotLoaded->setGeometry(246, 5, 80, 16);
    PanelBitsyncReload = new QPushButton("Re Load", this);
    PanelBitsyncReload->setObjectName("PanelBitsyncReload");
    PanelBitsyncReload->setToolTip("Reload entire RT63 setup");
    PanelBitsyncReload->setGeometry(338, 2, 80, 22);
    connect(PanelBitsyncReload, &QPushButton::clicked, this, &TRt61SetupMMIForm::PanelBitsyncReloadClick);

    PanelSetup = MakeFrame(this, "PanelSetup", QRect(4, 26, 240, 258));
    LabelBitRate = AddSetting(PanelSetup, 0, "Bit Rate", "LabelBitRate", "Rt61 Bit Rate Left Click to Change");
    LabelSource =
        AddSetting(PanelSetup, 1, "Input Source", "LabelSource", "Rt61 Input Source Code Right Click to Change");
    LabelInputCode =
        AddSetting(PanelSetup, 2, "Input Code", "LabelInputCode", "Rt61 Input Type Code Right Click to Change  ");
    LabelOutputCode =
        AddSetting(PanelSetup, 3, "Output Code", "LabelOutputCode", "Rt61 Output Type Code Right Click to Change");
    LabelClockPhase = AddSetting(PanelSetup, 4, "Clock Phase", "LabelClockPhase", nullptr);
    LabelBw = AddSetting(PanelSetup, 5, "Loop BW", "LabelBw", "Rt61 Loop Bandwidth Right Click to Change");
    LabelTapeOutputCode = AddSetting(PanelSetup, 6, "Tape Output Code", "LabelTapeOutputCode",
                                     "Rt61 Output Type Code Right Click to Change");
    LabelInputImpedence = AddSetting(PanelSetup, 7, "Imput Impedence", "LabelInputImpedence",
                                     "Rt61 Input Impedence Right Click to Change");
    LabelDetMethod = AddSetting(PanelSetup, 8, "Detector Method", "LabelDetMethod", nullptr);

    // Placed at y 178, just under the last setting row, which ends at 173.
    PanelCheckBoxes = MakeFrame(PanelSetup, "PanelCheckBoxes", QRect(2, 178, 236, 78));
    const struct {
        QCheckBox** box;
        const char* name;
        const char* caption;
    } boxes[] = {{&CheckBoxEnhAcq, "CheckBoxEnhAcq", "Enhanced Aquision Mode"},
                 {&CheckBoxNrzlDisableUnlock, "CheckBoxNrzlDisableUnlock", "Disable PCM Outputs @ PLL Unlock"},
                 {&CheckBoxNrzlDisableEsno, "CheckBoxNrzlDisableEsno", "Disable PCM Outputs @ EbNo < 5dB"},
                 {&CheckBoxDisableAtTapeOut, "CheckBoxDisableAtTapeOut", "Disable @ Tape Out On"}};
    // The boxes land at y 2, 21, 40 and 59.
    int y = 2;
    for (const auto& b : boxes) {
        *b.box = new QCheckBox(b.caption, PanelCheckBoxes);
        (*b.box)->setObjectName(b.name);
        (*b.box)->setGeometry(3, y, 230, 18);
        // Only the operator's clicks count as changes, not the refresh setting the boxes.
        connect(*b.box, &QCheckBox::clicked, this, &TRt61SetupMMIForm::CheckBoxClick);
        y += 19;
    }

    connect(LabelBitRate, &ValueLabel::clicked, this, &TRt61SetupMMIForm::LabelBitRateClick);
    connect(LabelSource, &ValueLabel::clicked, this, &TRt61SetupMMIForm::LabelSourceClick);
    connect(LabelInputCode, &ValueLabel::clicked, this, &TRt61SetupMMIForm::LabelInputCodeClick);
    connect(LabelOutputCode, &ValueLabel::clicked, this, &TRt61SetupMMIForm::LabelOutputCodeClick);
    connect(LabelClockPhase, &ValueLabel::clicked, this, &TRt61SetupMMIForm::LabelClockPhaseClick);
    connect(LabelBw, &ValueLabel::clicked, this, &TRt61SetupMMIForm::LabelBwClick);
    connect(LabelTapeOutputCode, &ValueLabel::clicked, this, &TRt61SetupMMIForm::LabelTapeOutputCodeClick);
    connect(LabelInputImpedence, &ValueLabel::clicked, this, &TRt61SetupMMIForm::LabelInputImpedenceClick);
    connect(LabelDetMethod, &ValueLabel::clicked, this, &TRt61SetupMMIForm::LabelDetMethodClick);

    // Status: LEDs, Eb/No and AGC.
    PanelGenStatus = MakeFrame(this, "PanelGenStatus", QRect(248, 26, 172, 96));
    const struct {
        ShapeWidget** led;
        const char* name;
        const char* hint;
        const char* caption;
    } leds[] = {{&ShapeBIT, "ShapeBIT", "Voltages Status", "Volts"},
                {&ShapeInputQualityThreshold, "ShapeInputQualityThreshold", "Quality", "Quality"},
                {&ShapePllLocked, "ShapePllLocked", "Lock Status", "Lock"},
                {&ShapeInputSignalThreshold, "ShapeInputSignalThreshold", "Threshold", "Signal"}};
    // Each LED gets a 42-pixel slot with the LED inset 12 pixels, so the LEDs sit at x 16, 58, 100
    // and 142 with their captions underneath.
    int x = 4;
    for (const auto& l : leds) {
        *l.led = MakeLed(PanelGenStatus, l.name);
        (*l.led)->setObjectName(l.name);
        (*l.led)->setToolTip(l.hint);
        (*l.led)->setGeometry(x + 12, 4, 16, 16);
        auto* c = new QLabel(l.caption, PanelGenStatus);
        c->setObjectName(QString(l.name) + "Caption");
        c->setAlignment(Qt::AlignHCenter);
        c->setGeometry(x, 22, 40, 14);
        captions_.push_back(c);
        x += 42;
    }
    ShapeBIT->SetMeaning("Volts", "ok", "fault");
    ShapeInputQualityThreshold->SetMeaning("Quality", "above threshold", "below threshold");
    ShapePllLocked->SetMeaning("Lock", "locked", "unlocked");
    ShapeInputSignalThreshold->SetMeaning("Signal", "above threshold", "below threshold");
    auto* esnoCaption = new QLabel("Eb/No (dB)", PanelGenStatus);
    esnoCaption->setObjectName("LabelEsnoCaption");
    esnoCaption->setGeometry(6, 44, 90, 16);
    captions_.push_back(esnoCaption);
    LabelEsno = new QLabel(PanelGenStatus);
    LabelEsno->setObjectName("LabelEsno");
    LabelEsno->setGeometry(100, 44, 68, 16);
    auto* agcCaption = new QLabel("AGC Thresh (V)", PanelGenStatus);
    agcCaption->setObjectName("LabelAgcCaption");
    agcCaption->setGeometry(6, 66, 90, 16);
    captions_.push_back(agcCaption);
    LabelAgc = new QLabel(PanelGenStatus);
    LabelAgc->setObjectName("LabelAgc");
    LabelAgc->setGeometry(100, 66, 68, 16);

    // Detector confidence sums.
    PanelBsConfLevelSums = MakeFrame(this, "PanelBsConfLevelSums", QRect(248, 124, 114, 160));
    PanelBsConfLevelSums->setToolTip("Detector Confidence Level Sums");
    // The bars sit 22 pixels apart from x 5 and start 5 high. PaintConfidenceBars sets their real
    // height and position.
    ShapeWidget** bars[] = {&ShapeMADefinite, &ShapeB1Strong, &ShapeC, &ShapeMBDefinite, &ShapeB0Strong};
    const char* barNames[] = {"ShapeMADefinite", "ShapeB1Strong", "ShapeC", "ShapeMBDefinite", "ShapeB0Strong"};
    const char* barCaptions[] = {"Definite 0s", "Strong 0s", "Confidence", "Definite 1s", "Strong 1s"};
    for (int i = 0; i < 5; ++i) {
        *bars[i] = MakeBar(PanelBsConfLevelSums, barNames[i]);
        (*bars[i])->setObjectName(barNames[i]);
        (*bars[i])->setGeometry(5 + 22 * i, 120, 18, 5);
        (*bars[i])->setAccessibleName(barCaptions[i]);
    }
    LabelConfidence = new QLabel(PanelBsConfLevelSums);
    LabelConfidence->setObjectName("LabelConfidence");
    LabelConfidence->setGeometry(3, 3, 108, 15);
    LabelConfidence->setAlignment(Qt::AlignHCenter);
    LabelConfidenceLabel = new QLabel("Confidence", PanelBsConfLevelSums);
    LabelConfidenceLabel->setObjectName("LabelConfidenceLabel");
    LabelConfidenceLabel->setGeometry(3, 142, 108, 15);
    LabelConfidenceLabel->setAlignment(Qt::AlignHCenter);
    captions_.push_back(LabelConfidenceLabel);

    // Bit density.
    PanelBsDutyCycle = MakeFrame(this, "PanelBsDutyCycle", QRect(364, 124, 56, 160));
    PanelBsDutyCycle->setToolTip("Bit Density");
    ShapeDutyCycle1s = MakeBar(PanelBsDutyCycle, "ShapeDutyCycle1s");
    ShapeDutyCycle1s->setObjectName("ShapeDutyCycle1s");
    // Zero height until PaintDensityBars sizes the bar from the ones density.
    ShapeDutyCycle1s->setGeometry(6, 120, 22, 0);
    ShapeDutyCycle1s->setAccessibleName("Ones");
    ShapeDutyCycle0s = MakeBar(PanelBsDutyCycle, "ShapeDutyCycle0s");
    ShapeDutyCycle0s->setObjectName("ShapeDutyCycle0s");
    ShapeDutyCycle0s->setGeometry(31, 120, 22, 0);
    ShapeDutyCycle0s->setAccessibleName("Zeros");
    LabelDensity = new QLabel(PanelBsDutyCycle);
    LabelDensity->setObjectName("LabelDensity");
    LabelDensity->setGeometry(2, 3, 52, 15);
    LabelDensity->setAlignment(Qt::AlignHCenter);
    LabelDensityLabel = new QLabel("Density", PanelBsDutyCycle);
    LabelDensityLabel->setObjectName("LabelDensityLabel");
    LabelDensityLabel->setGeometry(2, 142, 52, 15);
    LabelDensityLabel->setAlignment(Qt::AlignHCenter);
    captions_.push_back(LabelDensityLabel);

    const struct {
        QMenu** menu;
        const char* name;
    } menus[] = {{&PopupMenuLoopBw, "PopupMenuLoopBw"},
                 {&PopupMenuInputCode, "PopupMenuInputCode"},
                 {&PopupMenuOutputCode, "PopupMenuOutputCode"},
                 {&PopupMenuTapeOutputCode, "PopupMenuTapeOutputCode"},
                 {&PopupMenuInputImpedence, "PopupMenuInputImpedence"},
                 {&PopupMenuInputImpedenceDiff, "PopupMenuInputImpedenceDiff"}};
    // The menus stay empty until BuildMenus fills them on the first opening.
    for (const auto& m : menus) {
        *m.menu = new QMenu(this);
        (*m.menu)->setObjectName(m.name);
    }
}

// Each entry is tagged with its index in the table, and MenuChosen writes that tag straight into
// the setup field. The input, output and tape output menus share the same code table.
void TRt61SetupMMIForm::BuildMenus() {
    auto fill = [this](QMenu* menu, const char* prefix, const auto& table) {
        ClearPopupMenu(menu);
        for (std::size_t i = 0; i < table.size(); ++i)
            AddPopupMenuItem(
                menu, QString("%1%2").arg(prefix).arg(i), table[i],
                [this, menu](QObject* sender) { MenuChosen(sender, menu); }, static_cast<int>(i));
    };
    fill(PopupMenuLoopBw, "SubMenuLoopBandwidth", rt61::kLoopBwTexts);
    fill(PopupMenuInputCode, "SubMenuInputCode", rt61::kPcmCodeTexts);
    fill(PopupMenuOutputCode, "SubMenuOutputCode", rt61::kPcmCodeTexts);
    fill(PopupMenuTapeOutputCode, "SubMenuTapeOutputCode", rt61::kPcmCodeTexts);
    fill(PopupMenuInputImpedence, "SubMenuInputImpedence", rt61::kImpedanceSeTexts);
    fill(PopupMenuInputImpedenceDiff, "SubMenuInputImpedenceDiff", rt61::kImpedanceDiffTexts);
}

// The menu that fired picks the field to change. Both impedance menus fall through to the last
// branch. A new input code lowers the bit rate to that code's maximum, and the loop-bandwidth rule
// is applied again for the possibly lowered rate. Changed runs only if the snapshot taken before
// the edit differs.
void TRt61SetupMMIForm::MenuChosen(QObject* sender, QMenu* menu) {
    QAction* item = AsMenuItem(sender);
    if (!item) return;
    const int tag = MenuItemTag(item);
    devapi::Rt61BitsyncSetup& s = bitsync_->setup;
    const devapi::Rt61BitsyncSetup before = s;
    if (menu == PopupMenuLoopBw) {
        s.LoopBw = tag;
        LoopBandwidthRule();
    } else if (menu == PopupMenuInputCode) {
        s.PcmInputCode = tag;
        if (s.Bitrate > rt61::MaxBitRate(tag)) s.Bitrate = rt61::MaxBitRate(tag);
        LoopBandwidthRule();
    } else if (menu == PopupMenuOutputCode) {
        s.PcmOutputCode = tag;
    } else if (menu == PopupMenuTapeOutputCode) {
        s.PcmTapeOutput = tag;
    } else {
        s.InputImpedence = tag;
    }
    if (std::memcmp(&before, &s, sizeof s) != 0) Changed();  // the entry it had: nothing changes
}

// Marks the model's channel as edited, notes the change for the files written as the operator
// works, then repaints the whole panel.
void TRt61SetupMMIForm::Changed() {
    bitsync_->SetupEdited();
    console::WriteAsYouGo::Note();
    Refresh();
}

bool TRt61SetupMMIForm::NotLoaded() const { return bitsync_->NotLoaded(); }

// LoopBandIndex gives the lowest LoopBw index allowed for the current bit rate. A lower index is
// raised to it, with a log entry and a tick. For example, with a band of 3, a LoopBw of 1 becomes
// 3, while 4 stays. Callers still run Changed themselves.
void TRt61SetupMMIForm::LoopBandwidthRule() {
    const int32_t band = rt61::LoopBandIndex(bitsync_->setup.Bitrate);
    if (bitsync_->setup.LoopBw >= band) return;
    LogInfo("Exceeded Maximum Loop BandWidth for Bitrate selected", 0, false);
    LogInfo(" ... setting to maximum Loop BandWidth", 0, false);
    console::DoubleTick();
    bitsync_->setup.LoopBw = band;
}

// The prompt's upper limit depends on the input code and its lower limit is kMinBitRate. The rate
// is written only if the prompt leaves a different value. The loop-bandwidth rule then runs before
// Changed.
void TRt61SetupMMIForm::LabelBitRateClick() {
    devapi::Rt61BitsyncSetup& s = bitsync_->setup;
    int32_t rate = s.Bitrate;
    // A termination close may have freed the card window (and so this panel) meanwhile.
    const QPointer<TRt61SetupMMIForm> alive(this);
    const bool inRange =
        PromptNumberInRange("Enter the Bit Rate", rate, rt61::MaxBitRate(s.PcmInputCode), 10, rt61::kMinBitRate);
    if (!alive) return;
    if (!inRange) SpeakerAlarm();
    if (rate == s.Bitrate) return;  // cancelled, refused or the rate it has: nothing changes
    s.Bitrate = rate;
    LoopBandwidthRule();
    Changed();
}

// Steps the source through 0 to 4 and wraps back to 0. An index outside that range, such as -1,
// restarts at 0. For example, 2 becomes 3 and 4 becomes 0.
void TRt61SetupMMIForm::LabelSourceClick() {
    sourceIndex_ = rt61::SourceIndexOf(bitsync_->setup);
    sourceIndex_ = (sourceIndex_ >= 0 && sourceIndex_ < 4) ? sourceIndex_ + 1 : 0;
    rt61::ApplySourceIndex(bitsync_->setup, sourceIndex_);
    Changed();
}

void TRt61SetupMMIForm::LabelInputCodeClick() { PopupMenuInputCode->popup(LabelInputCode->PopupPoint()); }
void TRt61SetupMMIForm::LabelOutputCodeClick() { PopupMenuOutputCode->popup(LabelOutputCode->PopupPoint()); }
void TRt61SetupMMIForm::LabelBwClick() { PopupMenuLoopBw->popup(LabelBw->PopupPoint()); }
void TRt61SetupMMIForm::LabelTapeOutputCodeClick() {
    PopupMenuTapeOutputCode->popup(LabelTapeOutputCode->PopupPoint());
}

// InputSelect 2 picks the differential table. PaintSetup applies the same test, so the label and
// the menu always use the same table.
void TRt61SetupMMIForm::LabelInputImpedenceClick() {
    (bitsync_->setup.InputSelect == 2 ? PopupMenuInputImpedenceDiff : PopupMenuInputImpedence)
        ->popup(LabelInputImpedence->PopupPoint());
}

// Cycles the phase 0, 1, 2, 3, then back to 0. Any out-of-range value restarts at 0.
void TRt61SetupMMIForm::LabelClockPhaseClick() {
    int32_t& phase = bitsync_->setup.PcmOutClockPhase;
    phase = (phase >= 0 && phase < 3) ? phase + 1 : 0;
    Changed();
}

// Cycles the detector index 0, 1, 2, then back to 0, and writes the choice back into the setup's
// fields.
void TRt61SetupMMIForm::LabelDetMethodClick() {
    detectorIndex_ = rt61::DetectorIndexOf(bitsync_->setup);
    detectorIndex_ = (detectorIndex_ >= 0 && detectorIndex_ < 2) ? detectorIndex_ + 1 : 0;
    rt61::ApplyDetectorIndex(bitsync_->setup, detectorIndex_);
    Changed();
}

// All four boxes are read, not only the one clicked, so every click copies the whole set into the
// setup.
void TRt61SetupMMIForm::CheckBoxClick() {
    devapi::Rt61BitsyncSetup& s = bitsync_->setup;
    s.EnhancedAcqMode = CheckBoxEnhAcq->isChecked();
    s.DisableOutputOnPllUnlock = CheckBoxNrzlDisableUnlock->isChecked();
    s.DisableOutputAnEsno5 = CheckBoxNrzlDisableEsno->isChecked();
    s.DisableOnTapeOutOn = CheckBoxDisableAtTapeOut->isChecked();
    Changed();
}

// The busy mark is set before the 100 ms pause. Send clears it once the card has answered.
void TRt61SetupMMIForm::Apply() {
    flags_.Busy[card_][channel_] = true;
    platform::SleepMilliseconds(100);
    Send();
    console::WriteAsYouGo::Note();
}

// The detector choice is derived from the setup and applied back to it before sending. The record
// sent therefore always matches one of the detector entries. applying_ and the busy mark stay set
// only while the send runs, and a full repaint then shows the new Not Loaded state.
void TRt61SetupMMIForm::Send() {
    applying_ = true;
    flags_.Busy[card_][channel_] = true;
    detectorIndex_ = rt61::DetectorIndexOf(bitsync_->setup);
    rt61::ApplyDetectorIndex(bitsync_->setup, detectorIndex_);
    sourceIndex_ = rt61::SourceIndexOf(bitsync_->setup);
    bitsync_->ApplySetup();  // the channel's "Not Loaded" mark follows the card's answer
    applying_ = false;
    flags_.Busy[card_][channel_] = false;
    Refresh();
}

// Includes the Not Loaded state, so a change of that mark alone repaints the setup half.
uint64_t TRt61SetupMMIForm::SetupFingerprint() const {
    return PaintFingerprint(bitsync_->setup, bitsync_->NotLoaded());
}

uint64_t TRt61SetupMMIForm::StatusFingerprint() const {
    return PaintFingerprint(bitsync_->detectorStatus, bitsync_->signalQuality, bitsync_->voltageStatus);
}

void TRt61SetupMMIForm::PeriodicRefresh() {
    if (isVisible()) RefreshChanged();  // false too while the card window is hidden
}

// While hidden, PeriodicRefresh painted nothing, so whatever changed in that time is painted when
// the panel shows again.
void TRt61SetupMMIForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RefreshChanged();
}

// Each paint returns the fingerprint taken before it drew. A change that arrives during the paint
// therefore still differs on the next pass and gets repainted then.
void TRt61SetupMMIForm::RefreshChanged() {
    if (refreshGuard_) return;
    refreshGuard_ = true;
    if (SetupFingerprint() != paintedSetup_) paintedSetup_ = PaintSetup();
    if (StatusFingerprint() != paintedStatus_) paintedStatus_ = PaintStatus();
    refreshGuard_ = false;
}

// Paints both halves whatever their fingerprints. Like RefreshChanged, it returns without doing
// anything when called during another refresh.
void TRt61SetupMMIForm::Refresh() {
    if (refreshGuard_) return;
    refreshGuard_ = true;
    paintedSetup_ = PaintSetup();
    paintedStatus_ = PaintStatus();
    refreshGuard_ = false;
}

// Besides the labels, this also refreshes the cached source and detector indices from the setup.
uint64_t TRt61SetupMMIForm::PaintSetup() {
    const uint64_t fingerprint = SetupFingerprint();
    devapi::Rt61BitsyncSetup& s = bitsync_->setup;

    LabelBitRate->setText(Q(BitRateText(s.Bitrate)));
    sourceIndex_ = rt61::SourceIndexOf(s);
    LabelSource->setText(Q(rt61::TableText(rt61::kSourceTexts, sourceIndex_)));
    LabelInputCode->setText(Q(rt61::TableText(rt61::kPcmCodeTexts, s.PcmInputCode)));
    LabelOutputCode->setText(Q(rt61::TableText(rt61::kPcmCodeTexts, s.PcmOutputCode)));
    LabelTapeOutputCode->setText(Q(rt61::TableText(rt61::kPcmCodeTexts, s.PcmTapeOutput)));
    LabelClockPhase->setText(Q(rt61::TableText(rt61::kClockPhaseTexts, s.PcmOutClockPhase)));
    LabelBw->setText(Q(rt61::TableText(rt61::kLoopBwTexts, s.LoopBw)));
    LabelInputImpedence->setText(Q(s.InputSelect == 2 ? rt61::TableText(rt61::kImpedanceDiffTexts, s.InputImpedence)
                                                      : rt61::TableText(rt61::kImpedanceSeTexts, s.InputImpedence)));
    detectorIndex_ = rt61::DetectorIndexOf(s);
    LabelDetMethod->setText(Q(rt61::TableText(rt61::kDetectorTexts, detectorIndex_)));
    CheckBoxEnhAcq->setChecked(s.EnhancedAcqMode != 0);
    CheckBoxNrzlDisableUnlock->setChecked(s.DisableOutputOnPllUnlock != 0);
    CheckBoxNrzlDisableEsno->setChecked(s.DisableOutputAnEsno5 != 0);
    CheckBoxDisableAtTapeOut->setChecked(s.DisableOnTapeOutOn != 0);
    LabelNotLoaded->setVisible(bitsync_->NotLoaded());
    return fingerprint;
}

uint64_t TRt61SetupMMIForm::PaintStatus() {
    const uint64_t fingerprint = StatusFingerprint();
    double esno = bitsync_->detectorStatus.EbNo;
    if (!(esno >= -10.0)) esno = -10.0;  // also catches a value that is not a number
    LabelEsno->setText(Q(FormatFixed(esno, 8, 2)));
    LabelAgc->setText(Q(FormatFixed(bitsync_->detectorStatus.AgcThreshold, 12, 2)));

    // The colours only change through ApplyColours; repainting them unchanged at every
    // refresh would cost an idle console its whole budget.
    PaintConfidenceBars();
    PaintDensityBars();
    PaintLeds();
    return fingerprint;
}

// Heights are a percentage of the usable height, clamped to at least 5 and at most that height.
// With the 160-high panel built here, usable is 115 and the baseline is 137. For example, 40 gives
// 46, 0 gives 5, and a total of 250 gives 115. The Confidence bar shows the sum of the four
// counts.
void TRt61SetupMMIForm::PaintConfidenceBars() {
    const devapi::Rt61DetectorStatus& d = bitsync_->detectorStatus;
    const int usable = PanelBsConfLevelSums->height() - 45;
    const int baseline = LabelConfidenceLabel->y() - 5;
    const int64_t total = int64_t{d.Definite0s} + d.Strong0s + d.Definite1s + d.Strong1s;
    const struct {
        ShapeWidget* bar;
        int64_t value;
        const char* hint;
        uint32_t colour;
    } bars[] = {{ShapeMADefinite, d.Definite0s, "Definite 0s ", WindowsColors::kLime},
                {ShapeB1Strong, d.Strong0s, "Strong 0s ", kLightGreen},
                {ShapeC, total, "Confidence ", WindowsColors::kGreen},
                {ShapeMBDefinite, d.Definite1s, "Definite 1s ", WindowsColors::kLime},
                {ShapeB0Strong, d.Strong1s, "Strong 1s ", kLightGreen}};
    for (const auto& b : bars) {
        int64_t height = RoundToInt(static_cast<double>(b.value) * 0.01 * usable);
        height = std::clamp<int64_t>(height, 5, std::max(5, usable));
        b.bar->setGeometry(b.bar->x(), baseline - static_cast<int>(height), b.bar->width(), static_cast<int>(height));
        b.bar->SetBrushColor(b.colour);
        b.bar->setToolTip(Q(b.hint + Percent(b.value) + "%"));
        b.bar->SetPercent(static_cast<double>(b.value));
    }
    LabelConfidence->setText(Q(Percent(total) + " % "));
}

// The two bars split the usable height between ones and zeros. For example, a density of 20 gives
// 23 and 92 out of 115. Both bars are red at exactly 0 or 100, yellow at 10 or below and at 90 or
// above, and lime otherwise.
void TRt61SetupMMIForm::PaintDensityBars() {
    const int32_t d = bitsync_->detectorStatus.OnesDensity;
    const int usable = PanelBsDutyCycle->height() - 45;
    const int baseline = LabelDensityLabel->y() - 5;
    const int ones = static_cast<int>(RoundToInt(d * 0.01 * usable));
    const int zeros = static_cast<int>(RoundToInt((100 - d) * 0.01 * usable));
    // A density outside 0..100 would give a negative height; such a bar is drawn empty.
    ShapeDutyCycle1s->setGeometry(ShapeDutyCycle1s->x(), baseline - std::max(ones, 0), ShapeDutyCycle1s->width(),
                                  std::max(ones, 0));
    ShapeDutyCycle0s->setGeometry(ShapeDutyCycle0s->x(), baseline - std::max(zeros, 0), ShapeDutyCycle0s->width(),
                                  std::max(zeros, 0));
    ShapeDutyCycle1s->setToolTip(Q("Ones " + Percent(d) + "%"));
    ShapeDutyCycle0s->setToolTip(Q("Zeros " + Percent(100 - d) + "%"));
    ShapeDutyCycle1s->SetPercent(d);
    ShapeDutyCycle0s->SetPercent(100 - d);
    LabelDensity->setText(Q(Percent(d) + " % "));
    uint32_t colour = WindowsColors::kLime;
    if (d == 0 || d == 100)
        colour = WindowsColors::kRed;
    else if (d <= 10 || d >= 90)
        colour = WindowsColors::kYellow;
    ShapeDutyCycle1s->SetBrushColor(colour);
    ShapeDutyCycle0s->SetBrushColor(colour);
}

// Each LED is lime when its condition is good and yellow otherwise. The voltage LED is good only
// when VoltageFault is zero.
void TRt61SetupMMIForm::PaintLeds() {
    auto led = [](ShapeWidget* shape, bool on) {
        shape->SetBrushColor(on ? WindowsColors::kLime : WindowsColors::kYellow);
    };
    led(ShapeBIT, bitsync_->voltageStatus.VoltageFault == 0);
    led(ShapeInputQualityThreshold, bitsync_->signalQuality.QualityAboveThreshold != 0);
    led(ShapePllLocked, bitsync_->signalQuality.PllLocked != 0);
    led(ShapeInputSignalThreshold, bitsync_->signalQuality.SignalAboveThreshold != 0);
}

// This is the one place where colours change, called from the constructor and from the card
// window. Captions and option boxes take the caption colour, value labels the value background and
// text, and the readouts the value text on the panel background.
void TRt61SetupMMIForm::ApplyColours(const Rt61DisplayColours& colours) {
    colours_ = colours;
    for (QWidget* w : std::initializer_list<QWidget*>{this, PanelSetup, PanelCheckBoxes, PanelGenStatus,
                                                      PanelBsConfLevelSums, PanelBsDutyCycle})
        PaintBackground(w, colours.background);
    PaintText(LabelBsLabel, colours.background, colours.valueText);
    // White on a deep red: red text on the navy panel is too faint to read.
    PaintText(LabelNotLoaded, kNotLoadedRed, WindowsColors::kWhite);
    for (QLabel* c : captions_) PaintText(c, colours.background, colours.captionText);
    for (QCheckBox* b : {CheckBoxEnhAcq, CheckBoxNrzlDisableUnlock, CheckBoxNrzlDisableEsno, CheckBoxDisableAtTapeOut})
        PaintText(b, colours.background, colours.captionText);
    MakeIndicatorsVisible(PanelCheckBoxes);  // an unticked box on the dark panel
    for (ValueLabel* v : values_) {
        v->SetBackgroundColor(colours.valueBackground);
        v->SetTextColor(colours.valueText);
    }
    for (QLabel* l : {LabelEsno, LabelAgc, LabelDensity, LabelConfidence})
        PaintText(l, colours.background, colours.valueText);
}

}  // namespace rt61
