/*
 * Shows and edits the link-analysis state of one card's bitsync. The constructor lays out every
 * widget at fixed pixel positions, then fills them from the model's setup and status. Clicks on
 * the value labels and toggles of the check boxes change the setup through EditSetup, then Notify
 * the card window and refresh the controls; checkGuard_ keeps controls set from the setup from
 * being taken as operator edits. RefreshValues, RefreshTopLeds and RefreshBitRows repaint from the
 * model's status, and ApplyColours recolours the captions, values and boxes collected while
 * building.
 */
#include "rt63/TBitsyncLaMmiForm.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <cstring>

#include "inhouse/QelBorGenUnit.h"
#include "inhouse/ShapeWidget.h"
#include "inhouse/ValueLabel.h"
#include "inhouse/WindowsColor.h"
#include "rt63/Rt63Console.h"

namespace rt63 {

using inhouse::ColorFromWindows;
using inhouse::MakeLed;
using inhouse::ShapeWidget;
using inhouse::ValueLabel;
namespace WindowsColors = inhouse::WindowsColors;

namespace {

constexpr uint32_t kLime = WindowsColors::kLime;
constexpr uint32_t kRed = 255;
constexpr uint32_t kGrey = WindowsColors::kGray;

// autoFillBackground makes the widget paint its Window colour; ButtonText is set too, so that
// check boxes and buttons use the text colour.
void Paint(QWidget* w, uint32_t background, uint32_t text) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ColorFromWindows(background));
    p.setColor(QPalette::WindowText, ColorFromWindows(text));
    p.setColor(QPalette::ButtonText, ColorFromWindows(text));
    w->setAutoFillBackground(true);
    w->setPalette(p);
}

QFrame* Frame(QWidget* parent, const char* name, QRect geometry) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setGeometry(geometry);
    f->setFrameShape(QFrame::Panel);
    return f;
}

// A set bit shows lime and a clear bit red: for byte 0x21, bit 5 is lime and bit 1 is red.
uint32_t BitColour(uint8_t byte, int bit) { return (byte >> bit) & 1 ? kLime : kRed; }

}  // namespace

TBitsyncLaMmiForm::TBitsyncLaMmiForm(QWidget* host, int card, progrt63class& model, irig::CardWindowNotice* cardWindow)
    : QWidget(host), card_(card), model_(model), cardWindow_(cardWindow) {
    setObjectName("TBitsyncLaMmiForm");
    // The form fills the host when there is one, and otherwise a 212 by 382 area.
    setGeometry(host ? host->rect() : QRect(0, 0, 212, 382));
    // ApplyColours replaces this first colour at the end of the constructor.
    Paint(this, 0x800000, WindowsColors::kWhite);

    PanelLeds = Frame(this, "PanelLeds", {0, 0, 212, 22});
    ShapeLinkAnalBitStatus = Led(PanelLeds, "ShapeLinkAnalBitStatus", "Bitsync Status", 8, 5);
    ShapeInputSignalThreshold = Led(PanelLeds, "ShapeInputSignalThreshold", "Input Signal Above Threshold", 36, 5);
    ShapePllLocked = Led(PanelLeds, "ShapePllLocked", "PLL Lock", 64, 5);
    ShapeInputQualityThreshold = Led(PanelLeds, "ShapeInputQualityThreshold", "Input Quality Above Threshold", 92, 5);
    ShapePrnPatternLocked = Led(PanelLeds, "ShapePrnPatternLocked", "PRN Correlator Locked", 120, 5);
    ShapePrnPatternSyncLost = Led(PanelLeds, "ShapePrnPatternSyncLost", "PRN Correlator History", 148, 5);
    ShapeErrorCountOverflow = Led(PanelLeds, "ShapeErrorCountOverflow", "Error Count Overflow", 176, 5);

    Panel2 = Frame(this, "Panel2", {0, 22, 212, 112});
    Panel2->setToolTip("Right click to change ber functions");
    // Rows are 18 px apart from y 4, so the sixth row, BER, starts at 94 and ends at 110, inside
    // the 112-high panel.
    auto row2 = [](int i) { return 4 + i * 18; };
    LabelBertModeLabel = Caption(Panel2, "LabelBertModeLabel", "Bert Mode", {4, row2(0), 100, 16});
    LabelBertMode = Clickable(Panel2, "LabelBertMode", {112, row2(0), 94, 16});
    LabelPatternSourceLabel = Caption(Panel2, "LabelPatternSourceLabel", "Pattern Source", {4, row2(1), 100, 16});
    LabelPatternSource = Clickable(Panel2, "LabelPatternSource", {112, row2(1), 94, 16});
    LabelPrnPattern = Caption(Panel2, "LabelPrnPattern", "PRN Pattern", {4, row2(2), 100, 16});
    LabelPatternBit = Clickable(Panel2, "LabelPatternBit", {112, row2(2), 94, 16});
    LabelFErrorLabel = Caption(Panel2, "LabelFErrorLabel", "Forced Error", {4, row2(3), 100, 16});
    LabelForcedError = Clickable(Panel2, "LabelForcedError", {112, row2(3), 94, 16});
    LabelErrorCountLabel = Caption(Panel2, "LabelErrorCountLabel", "Error Count", {4, row2(4), 100, 16});
    LabelErrorCount = Value(Panel2, "LabelErrorCount", {112, row2(4), 94, 16});
    LabelBerLabel = Caption(Panel2, "LabelBerLabel", "BER", {4, row2(5), 100, 16});
    LabelBer = Value(Panel2, "LabelBer", {112, row2(5), 94, 16});

    Panel3 = Frame(this, "Panel3", {0, 134, 212, 94});
    auto row3 = [](int i) { return 4 + i * 18; };
    // LEDs step 18 px from x 96; the sixth, at 186, ends at 199, within the 212-wide panel.
    auto ledX = [](int i) { return 96 + i * 18; };
    Caption(Panel3, "Label16", "BIT", {4, row3(0), 90, 16});
    ShapeBit0 = Led(Panel3, "ShapeBit0", "Overall Health Flag", ledX(0), row3(0) + 2);
    ShapeBit7 = Led(Panel3, "ShapeBit7", "Synchronization Flag", ledX(1), row3(0) + 2);
    ShapeBit5 = Led(Panel3, "ShapeBit5", "Power Source Error", ledX(2), row3(0) + 2);
    ShapeBit4 = Led(Panel3, "ShapeBit4", "Serial Error", ledX(3), row3(0) + 2);
    ShapeBit3 = Led(Panel3, "ShapeBit3", "Hardware Error", ledX(4), row3(0) + 2);
    ShapeBit1 = Led(Panel3, "ShapeBit1", "Power-Up BIT Error", ledX(5), row3(0) + 2);
    Caption(Panel3, "Label15", "Communications", {4, row3(1), 90, 16});
    ShapeSintf4 = Led(Panel3, "ShapeSintf4", "Overflow", ledX(0), row3(1) + 2);
    ShapeSintf3 = Led(Panel3, "ShapeSintf3", "Semantic Error", ledX(1), row3(1) + 2);
    ShapeSintf2 = Led(Panel3, "ShapeSintf2", "Syntax Error", ledX(2), row3(1) + 2);
    ShapeSintf1 = Led(Panel3, "ShapeSintf1", "Protocol Error", ledX(3), row3(1) + 2);
    Caption(Panel3, "Label5", "SW Version", {4, row3(2), 90, 16});
    LabelSwVersionStatus = Value(Panel3, "LabelSwVersionStatus", {96, row3(2), 60, 16});
    Caption(Panel3, "Label4", "PCM GEN", {4, row3(3), 90, 16});
    ShapeGen6 = Led(Panel3, "ShapeGen6", "Link Analysis Active", ledX(0), row3(3) + 2);
    ShapeGen4 = Led(Panel3, "ShapeGen4", "Signal Within Range", ledX(1), row3(3) + 2);
    ShapeGen3 = Led(Panel3, "ShapeGen3", "Es/No Within Range", ledX(2), row3(3) + 2);
    ShapeGen2 = Led(Panel3, "ShapeGen2", "Offset Frequency", ledX(3), row3(3) + 2);
    ShapeGen1 = Led(Panel3, "ShapeGen1", "Symbol Tracker", ledX(4), row3(3) + 2);
    Caption(Panel3, "Label3", "Power Mon", {4, row3(4), 90, 16});
    ShapePw5 = Led(Panel3, "ShapePw5", "+3.3 VDC", ledX(0), row3(4) + 2);
    ShapePw4 = Led(Panel3, "ShapePw4", "-5VDC (Analog Ref)", ledX(1), row3(4) + 2);
    ShapePw3 = Led(Panel3, "ShapePw3", "+5VDC (Analog Ref)", ledX(2), row3(4) + 2);
    ShapePw2 = Led(Panel3, "ShapePw2", "- 12 VDC", ledX(3), row3(4) + 2);
    ShapePw1 = Led(Panel3, "ShapePw1", "+ 12 VDC", ledX(4), row3(4) + 2);
    ShapePw0 = Led(Panel3, "ShapePw0", "VCC (5 VDC)", ledX(5), row3(4) + 2);

    PanelDisables = Frame(this, "PanelDisables", {0, 228, 212, 70});
    CheckBoxNrzlDisableUnlock = Box(PanelDisables, "CheckBoxNrzlDisableUnlock", "Disable PCM Outputs @ Unlock", 2);
    CheckBoxNrzlDisableEsno = Box(PanelDisables, "CheckBoxNrzlDisableEsno", "Disable PCM Outputs @ EsNo < 5dB", 19);
    CheckBoxPcmDisableUnlock = Box(PanelDisables, "CheckBoxPcmDisableUnlock", "Disable Tape Out @ Unlock", 36);
    CheckBoxPcmDisableEsno = Box(PanelDisables, "CheckBoxPcmDisableEsno", "Disable Tape Out @ EsNo < 5dB", 53);

    Panel1 = Frame(this, "Panel1", {0, 298, 212, 64});
    Panel1->setToolTip("Link Analysis Data");
    // Data rows are 12 px apart: the fifth, Es/No, starts at 49 and ends at 61, inside the 64-high
    // panel.
    auto row1 = [](int i) { return 1 + i * 12; };
    Caption(Panel1, "Label8", "Bit Rate", {4, row1(0), 104, 12});
    LabelBitRate = Value(Panel1, "LabelBitRate", {112, row1(0), 94, 12});
    Caption(Panel1, "Label10", "Clock Count", {4, row1(1), 104, 12});
    LabelClockCount = Value(Panel1, "LabelClockCount", {112, row1(1), 94, 12});
    Caption(Panel1, "Label11", "Offset Freq (Hz)", {4, row1(2), 104, 12});
    LabelOffsetFreq = Value(Panel1, "LabelOffsetFreq", {112, row1(2), 94, 12});
    Caption(Panel1, "Label12", "AGC Threshold (V)", {4, row1(3), 104, 12});
    LabelSignalVoltage = Value(Panel1, "LabelSignalVoltage", {112, row1(3), 94, 12});
    Caption(Panel1, "Label14", "Es/No (dB)", {4, row1(4), 104, 12});
    LabelEsNo = Value(Panel1, "LabelEsNo", {112, row1(4), 94, 12});

    // The auto-test box sits on the form itself, below the last panel, which ends at 362.
    CheckBoxEnableAutoTest = Box(this, "CheckBoxEnableAutoTest", "Enable Startup Auto Test", 364);
    LabelBertModeLabel->setBuddy(LabelBertMode);
    LabelPatternSourceLabel->setBuddy(LabelPatternSource);
    LabelPrnPattern->setBuddy(LabelPatternBit);
    LabelFErrorLabel->setBuddy(LabelForcedError);
    // The status LED's meaning lists lock states 0 to 5, each with the colour and text that
    // LockStatusColour and LockStatusText give it.
    std::vector<std::pair<uint32_t, QString>> lockStates;
    for (int32_t status = 0; status <= 5; ++status)
        lockStates.emplace_back(LockStatusColour(status), LockStatusText(status));
    ShapeLinkAnalBitStatus->SetMeaning("Bitsync Status", lockStates);
    ShapeInputSignalThreshold->SetMeaning("Signal", "above threshold", "below threshold");
    ShapePllLocked->SetMeaning("Lock", "locked", "unlocked");
    ShapeInputQualityThreshold->SetMeaning("Quality", "above threshold", "below threshold");

    connect(LabelBertMode, &ValueLabel::clicked, this, &TBitsyncLaMmiForm::LabelBertModeClick);
    connect(LabelPatternSource, &ValueLabel::clicked, this, &TBitsyncLaMmiForm::LabelPatternSourceClick);
    connect(LabelPatternBit, &ValueLabel::clicked, this, &TBitsyncLaMmiForm::LabelPatternBitClick);
    connect(LabelForcedError, &ValueLabel::clicked, this, &TBitsyncLaMmiForm::LabelForcedErrorClick);
    // All five boxes, the auto-test box included, share one slot that writes all five into the
    // setup at once.
    for (QCheckBox* b : boxes_)
        connect(b, &QCheckBox::toggled, this, &TBitsyncLaMmiForm::CheckBoxNrzlDisableUnlockClick);

    const DisplayColours standard;
    ApplyColours(standard.background, standard.valueText, standard.captionText);
    checkGuard_ = true;
    RefreshControls();
    checkGuard_ = false;
    // The top LEDs start from lock status 0 until a caller passes a real status.
    RefreshValues();
    RefreshTopLeds(0);
    RefreshBitRows();
}

ShapeWidget* TBitsyncLaMmiForm::Led(QWidget* parent, const char* name, const QString& hint, int x, int y) {
    ShapeWidget* led = MakeLed(parent, name);
    // Every LED is 13 by 11 px, and its tooltip names what it shows.
    led->setGeometry(x, y, 13, 11);
    led->setToolTip(hint);
    return led;
}

QLabel* TBitsyncLaMmiForm::Caption(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    // Captions are kept so that ApplyColours can repaint each of them.
    captions_.append(l);
    return l;
}

QLabel* TBitsyncLaMmiForm::Value(QWidget* parent, const char* name, QRect geometry) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    // Values are kept so that ApplyColours can repaint each of them in the value colour.
    values_.append(l);
    return l;
}

ValueLabel* TBitsyncLaMmiForm::Clickable(QWidget* parent, const char* name, QRect geometry) {
    auto* v = new ValueLabel(parent, name);
    v->setGeometry(geometry);
    // Clickable values start as yellow text on black; ApplyColours later sets the text colour of
    // three of them.
    v->SetBackgroundColor(WindowsColors::kBlack);
    v->SetTextColor(WindowsColors::kYellow);
    return v;
}

QCheckBox* TBitsyncLaMmiForm::Box(QWidget* parent, const char* name, const QString& text, int y) {
    auto* b = new QCheckBox(text, parent);
    b->setObjectName(name);
    b->setLayoutDirection(Qt::RightToLeft);  // text left of the box
    b->setGeometry(2, y, 206, 16);
    // Boxes are kept for the shared slot connected in the constructor and for ApplyColours' style
    // sheet.
    boxes_.append(b);
    return b;
}

void TBitsyncLaMmiForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The setup may have changed while the panel was hidden, so each show reads it into the
    // controls again, under the guard.
    checkGuard_ = true;
    RefreshControls();
    checkGuard_ = false;
}

void TBitsyncLaMmiForm::Notify() {
    // Without a card window nothing is sent, and the controls are not refreshed either.
    if (!cardWindow_) return;
    cardWindow_->HandleNotice(irig::kLinkAnalysisReloadNotice, 0, 0);
    RefreshControls();
}

void TBitsyncLaMmiForm::RefreshControls() {
    const Rt63BitsyncSetup s = model_.Setup(card_);
    // Setting the boxes from the setup is no operator action.
    const bool guard = checkGuard_;
    // The previous guard value is restored rather than cleared, so a caller that already holds the
    // guard, such as the check-box slot, keeps holding it.
    checkGuard_ = true;
    CheckBoxEnableAutoTest->setChecked(s.StartupAutoTestEnabled);
    CheckBoxNrzlDisableUnlock->setChecked(s.NrzlDcOutputDisabledAtSymbolUnlock);
    CheckBoxNrzlDisableEsno->setChecked(s.NrzlDcOutputDisabledAtEsNo5Db);
    CheckBoxPcmDisableUnlock->setChecked(s.PcmEncoderOutputDisabledAtSymbolUnlock);
    CheckBoxPcmDisableEsno->setChecked(s.PcmEncoderOutputDisabledAtEsNo5Db);
    checkGuard_ = guard;
    LabelBertMode->setText(s.BerTestingEnabled ? "Enabled" : "Disabled");
    LabelPatternSource->setText(s.ExtBerMode ? "External" : "Internal");
    LabelPatternBit->setText(s.Pattern15Bit ? "15 Bit" : "11 Bit");
    LabelForcedError->setText(s.KnownErrorMode ? "On" : "Off");
    // With BER testing off, every BER row except the mode row is hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{LabelPatternSourceLabel, LabelPatternSource, LabelPrnPattern,
                                                      LabelPatternBit, LabelFErrorLabel, LabelForcedError,
                                                      LabelErrorCountLabel, LabelErrorCount, LabelBerLabel, LabelBer})
        w->setVisible(s.BerTestingEnabled != 0);
}

void TBitsyncLaMmiForm::RefreshValues() {
    const Rt63BitsyncStatus st = model_.Status(card_);
    const bool ber = model_.Setup(card_).BerTestingEnabled != 0;
    // Relabelling is skipped when neither the BER flag nor any byte of the status has changed
    // since the last display.
    if (shownValid_ && ber == shownBer_ && std::memcmp(&st, &shown_, sizeof st) == 0) return;
    shownValid_ = true;
    shownBer_ = ber;
    shown_ = st;
    // With BER testing off, the error count reads "0" whatever the card reports.
    auto set = [](QLabel* l, const std::string& text) { l->setText(QString::fromStdString(text)); };
    set(LabelBitRate, FormatFixed(st.programmedBitRate, 9, 0));
    set(LabelErrorCount, ber ? FormatFixed(st.linkAnalysisErrorCount, 12, 0) : "0");
    set(LabelClockCount, FormatFixed(st.linkAnalysisBitCount, 12, 0));
    set(LabelOffsetFreq, FormatExponent(st.offsetFrequency, 5, 4));
    set(LabelSignalVoltage, FormatFixed(st.signalVoltage, 12, 1));
    set(LabelEsNo, FormatFixed(st.estimatedEsNo, 12, 1));
    set(LabelBer, FormatExponent(st.bitErrorRate, 5, 4));
}

void TBitsyncLaMmiForm::RefreshTopLeds(int32_t lockStatus) {
    const Rt63BitsyncStatus st = model_.Status(card_);
    // The lock status comes from the caller, not from the status read here.
    ShapeLinkAnalBitStatus->SetBrushColor(LockStatusColour(lockStatus));
    // Each of the first three operational flags shows lime when non-zero and red when zero.
    ShapeInputSignalThreshold->SetBrushColor(st.operationalStatus[0] ? kLime : kRed);
    ShapePllLocked->SetBrushColor(st.operationalStatus[1] ? kLime : kRed);
    ShapeInputQualityThreshold->SetBrushColor(st.operationalStatus[2] ? kLime : kRed);
    const bool ber = model_.Setup(card_).BerTestingEnabled != 0;
    ShapeWidget* prn[3] = {ShapePrnPatternLocked, ShapePrnPatternSyncLost, ShapeErrorCountOverflow};
    // The PRN LEDs are grey while BER testing is off; otherwise a set flag shows red, the reverse
    // of the flags above.
    for (int i = 0; i < 3; ++i) prn[i]->SetBrushColor(!ber ? kGrey : st.linkAnalysisStatus[i] ? kRed : kLime);
}

void TBitsyncLaMmiForm::RefreshBitRows() {
    const Rt63BitsyncStatus st = model_.Status(card_);
    // b[0] to b[4] each feed one row: BIT, Communications, the software version, PCM GEN and Power
    // Mon.
    const uint8_t* b = st.bit;
    ShapeBit0->SetBrushColor(BitColour(b[0], 0));
    ShapeBit1->SetBrushColor(BitColour(b[0], 1));
    ShapeBit3->SetBrushColor(BitColour(b[0], 3));
    ShapeBit4->SetBrushColor(BitColour(b[0], 4));
    ShapeBit5->SetBrushColor(BitColour(b[0], 5));
    ShapeBit7->SetBrushColor(BitColour(b[0], 7));
    ShapeSintf1->SetBrushColor(BitColour(b[1], 1));
    ShapeSintf2->SetBrushColor(BitColour(b[1], 2));
    ShapeSintf3->SetBrushColor(BitColour(b[1], 3));
    ShapeSintf4->SetBrushColor(BitColour(b[1], 4));
    LabelSwVersionStatus->setText(QString::fromStdString(FormatHex(b[2], 4, false)));
    ShapeGen1->SetBrushColor(BitColour(b[3], 1));
    ShapeGen2->SetBrushColor(BitColour(b[3], 2));
    ShapeGen3->SetBrushColor(BitColour(b[3], 3));
    ShapeGen4->SetBrushColor(BitColour(b[3], 4));
    // The link-analysis LED shows grey, not red, when its bit is clear.
    ShapeGen6->SetBrushColor((b[3] >> 6) & 1 ? kLime : kGrey);
    ShapePw0->SetBrushColor(BitColour(b[4], 0));
    ShapePw1->SetBrushColor(BitColour(b[4], 1));
    ShapePw2->SetBrushColor(BitColour(b[4], 2));
    ShapePw3->SetBrushColor(BitColour(b[4], 3));
    ShapePw4->SetBrushColor(BitColour(b[4], 4));
    ShapePw5->SetBrushColor(BitColour(b[4], 5));
}

void TBitsyncLaMmiForm::ApplyColours(uint32_t background, uint32_t valueText, uint32_t captionText) {
    Paint(this, background, captionText);
    // Of the frames, only Panel1 is painted here.
    Paint(Panel1, background, captionText);
    for (QLabel* l : captions_) Paint(l, background, captionText);
    // The style paints check boxes from its own palette roles; a style sheet pins them.
    for (QCheckBox* b : boxes_)
        b->setStyleSheet(QString("QCheckBox { color: %1; background-color: %2; font-size: 10px; }")
                             .arg(ColorFromWindows(captionText).name(), ColorFromWindows(background).name()));
    for (QLabel* l : values_) Paint(l, background, valueText);
    // LabelBertMode is not in this list, so it keeps the yellow text that Clickable gave it.
    for (ValueLabel* v : {LabelPatternSource, LabelPatternBit, LabelForcedError}) v->SetTextColor(valueText);
}

void TBitsyncLaMmiForm::LabelBertModeClick() {
    // Each click flips one setup flag through EditSetup; Notify then reloads the card window and
    // the labels.
    model_.EditSetup(card_, [](Rt63BitsyncSetup& s) { s.BerTestingEnabled = !s.BerTestingEnabled; });
    Notify();
}

void TBitsyncLaMmiForm::LabelPatternSourceClick() {
    model_.EditSetup(card_, [](Rt63BitsyncSetup& s) { s.ExtBerMode = !s.ExtBerMode; });
    Notify();
}

void TBitsyncLaMmiForm::LabelPatternBitClick() {
    model_.EditSetup(card_, [](Rt63BitsyncSetup& s) { s.Pattern15Bit = !s.Pattern15Bit; });
    Notify();
}

void TBitsyncLaMmiForm::LabelForcedErrorClick() {
    model_.EditSetup(card_, [](Rt63BitsyncSetup& s) { s.KnownErrorMode = !s.KnownErrorMode; });
    Notify();
}

void TBitsyncLaMmiForm::CheckBoxNrzlDisableUnlockClick() {
    // Toggles caused by setting the boxes from the setup return here, so only operator clicks edit
    // the setup.
    if (checkGuard_) return;
    // The guard stays up through Notify, so toggles caused by its refresh do not come back into
    // this slot.
    checkGuard_ = true;
    // All five boxes are read first and written in one edit, so the setup matches the boxes
    // whichever box changed.
    const bool autoTest = CheckBoxEnableAutoTest->isChecked();
    const bool nrzlUnlock = CheckBoxNrzlDisableUnlock->isChecked();
    const bool nrzlEsNo = CheckBoxNrzlDisableEsno->isChecked();
    const bool pcmUnlock = CheckBoxPcmDisableUnlock->isChecked();
    const bool pcmEsNo = CheckBoxPcmDisableEsno->isChecked();
    model_.EditSetup(card_, [&](Rt63BitsyncSetup& s) {
        s.StartupAutoTestEnabled = autoTest;
        s.NrzlDcOutputDisabledAtSymbolUnlock = nrzlUnlock;
        s.NrzlDcOutputDisabledAtEsNo5Db = nrzlEsNo;
        s.PcmEncoderOutputDisabledAtSymbolUnlock = pcmUnlock;
        s.PcmEncoderOutputDisabledAtEsNo5Db = pcmEsNo;
    });
    Notify();
    checkGuard_ = false;
}

}  // namespace rt63
