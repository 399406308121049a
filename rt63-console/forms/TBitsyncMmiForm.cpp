/*
 * Builds the bitsync setup panel as rows of captions and clickable value labels on one frame, with
 * popup menus and click handlers that edit the card's Rt63BitsyncSetup through the model. Each
 * handler reads the setup, changes fields through Edit, which forwards to model_.EditSetup, and
 * may then move the loop bandwidth to the limit for the bit rate. Notify tells the card window and
 * then Redraw refills every value label and the checkbox from the model. Menu handlers compare the
 * setup before and after, so picking the entry already held sends no notice.
 */
#include "rt63/TBitsyncMmiForm.h"

#include <cstring>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <algorithm>
#include <functional>

#include "console/DoubleTick.h"
#include "inhouse/CmnProgUtilsUnit.h"
#include "inhouse/QelBorMenusUnit.h"
#include "inhouse/QelBorPromptsUnitQt.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/ValueLabel.h"
#include "inhouse/WindowsColor.h"

namespace rt63 {

using inhouse::ColorFromWindows;
using inhouse::MenuClickHandler;
using inhouse::MenuItemTag;
using inhouse::ValueLabel;
namespace WindowsColors = inhouse::WindowsColors;

namespace {

// Rows start 22 px down, below the bold heading at y 2, and each row is 18 px lower: row 3 sits at
// 22 + 3 * 18 = 76, and the checkbox on row 7 at 148.
constexpr int kRowTop = 22;
constexpr int kRowStep = 18;

// Auto fill makes the widget draw its own Window colour instead of letting its parent show
// through; the button roles carry the same pair for the checkbox.
void Paint(QWidget* w, uint32_t background, uint32_t text) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ColorFromWindows(background));
    p.setColor(QPalette::WindowText, ColorFromWindows(text));
    p.setColor(QPalette::Button, ColorFromWindows(background));
    p.setColor(QPalette::ButtonText, ColorFromWindows(text));
    w->setAutoFillBackground(true);
    w->setPalette(p);
}

}  // namespace

TBitsyncMmiForm::TBitsyncMmiForm(QWidget* host, int card, progrt63class& model, bool altLoopBandwidthMode,
                                 irig::CardWindowNotice* cardWindow)
    : QWidget(host), card_(card), model_(model), altMode_(altLoopBandwidthMode), cardWindow_(cardWindow) {
    setObjectName("TBitsyncMmiForm");
    // Without a host the panel takes a fixed 212 by 172 size, and Panel1 below copies whatever
    // rect this gives.
    setGeometry(host ? host->rect() : QRect(0, 0, 212, 172));
    Paint(this, 0x800000, WindowsColors::kWhite);  // navy until coloured
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(rect());
    Panel1->setToolTip("Right click to set up the bitsync");
    LabelIBitsyncLabel = new QLabel("Bitsync", Panel1);
    LabelIBitsyncLabel->setObjectName("LabelIBitsyncLabel");
    LabelIBitsyncLabel->setGeometry(0, 2, width(), 16);
    LabelIBitsyncLabel->setAlignment(Qt::AlignHCenter);
    QFont bold = LabelIBitsyncLabel->font();
    bold.setBold(true);
    LabelIBitsyncLabel->setFont(bold);

    // Captions must be made before values, because MakeValue finds each caption in captions_ by
    // its row to set the buddy; the row numbers in both lists must match.
    MakeCaption("Label1", "Bit Rate", 0);
    MakeCaption("StaticText14", "Input Source", 1);
    MakeCaption("StaticText38", "Input Code", 2);
    MakeCaption("StaticText49", "Loop Width", 3);
    MakeCaption("Label2", "Filter Method", 4);
    StaticTextOutputCode = MakeCaption("StaticTextOutputCode", "Tape Output Code", 5);
    MakeCaption("StaticTextQuickReact", "Quick React", 6);
    LabelBitrate = MakeValue("LabelBitrate", 0);
    LabelSource = MakeValue("LabelSource", 1);
    LabelInputCode = MakeValue("LabelInputCode", 2);
    LabelBw = MakeValue("LabelBw", 3);
    LabelFilterMethod = MakeValue("LabelFilterMethod", 4);
    LabelOutputCode = MakeValue("LabelOutputCode", 5);
    LabelQuickReact = MakeValue("LabelQuickReact", 6);
    // The checkbox takes row 7, just below the seven rows 0 to 6.
    CheckBox90DegClkOut = new QCheckBox("90 Deg Clk Out", Panel1);
    CheckBox90DegClkOut->setObjectName("CheckBox90DegClkOut");
    CheckBox90DegClkOut->setLayoutDirection(Qt::RightToLeft);  // text left of the box
    CheckBox90DegClkOut->setGeometry(4, kRowTop + 7 * kRowStep, 120, 18);

    // menu is a reference, so the member pointer passed in is set; the click lambda captures menu
    // and label by value and opens the menu at the label's PopupPoint.
    auto popup = [this](ValueLabel* label, QMenu*& menu, const char* name) {
        menu = new QMenu(this);
        menu->setObjectName(name);
        connect(label, &ValueLabel::clicked, this, [menu, label] { menu->popup(label->PopupPoint()); });
    };
    popup(LabelSource, PopupMenuInputSource, "PopupMenuInputSource");
    popup(LabelInputCode, PopupMenuInputCode, "PopupMenuInputCode");
    popup(LabelBw, PopupMenuLoopBandwidth, "PopupMenuLoopBandwidth");
    popup(LabelOutputCode, PopupMenuOutputCode, "PopupMenuOutputCode");
    connect(LabelBitrate, &ValueLabel::clicked, this, &TBitsyncMmiForm::LabelBitrateClick);
    connect(LabelFilterMethod, &ValueLabel::clicked, this, &TBitsyncMmiForm::LabelFilterMethodClick);
    connect(LabelQuickReact, &ValueLabel::clicked, this, &TBitsyncMmiForm::LabelQuickReactClick);
    // clicked() is emitted only for the operator's clicks, never for setChecked().
    connect(CheckBox90DegClkOut, &QCheckBox::clicked, this, &TBitsyncMmiForm::CheckBox90DegClkOutClick);

    // FormCreate fills the menus and calls Redraw, so it must run after every label and menu above
    // exists.
    FormCreate();
}

// Appended in row order, so captions_.at(row) in MakeValue finds the caption of the same row.
QLabel* TBitsyncMmiForm::MakeCaption(const char* name, const QString& text, int row) {
    auto* l = new QLabel(text, Panel1);
    l->setObjectName(name);
    l->setGeometry(4, kRowTop + row * kRowStep, 100, 16);
    captions_.append(l);
    return l;
}

// Needs the caption for this row to exist already; value labels sit at x 112 on the same row,
// black with yellow text, and ApplyColours does not repaint them.
ValueLabel* TBitsyncMmiForm::MakeValue(const char* name, int row) {
    auto* v = new ValueLabel(Panel1, name);
    v->setGeometry(112, kRowTop + row * kRowStep, 96, 16);  // "45.000001 Mbps" whole
    captions_.at(row)->setBuddy(v);                         // the captions were made row by row
    v->SetBackgroundColor(WindowsColors::kBlack);
    v->SetTextColor(WindowsColors::kYellow);
    return v;
}

void TBitsyncMmiForm::FormCreate() {
    // Adds count entries named prefix plus index with tag i + tagOffset; an offset of 1 gives tags
    // 1 to count.
    auto fill = [](QMenu* menu, const char* prefix, const char* const* names, int count, int tagOffset,
                   MenuClickHandler handler) {
        for (int i = 0; i < count; ++i)
            AddPopupMenuItem(menu, QString(prefix) + QString::number(i), names[i], handler, i + tagOffset);
    };
    // Binds a pick member function to this form, giving the callable that AddPopupMenuItem calls
    // with the sender.
    auto handler = [this](void (TBitsyncMmiForm::*pick)(QObject*)) {
        return [this, pick](QObject* sender) { (this->*pick)(sender); };
    };
    // Clearing first means each menu holds only the entries added below.
    ClearPopupMenu(PopupMenuInputSource);
    ClearPopupMenu(PopupMenuInputCode);
    ClearPopupMenu(PopupMenuLoopBandwidth);
    ClearPopupMenu(PopupMenuOutputCode);
    // Cards without extended inputs list only the first kBasicInputSourceCount names, tagged from
    // 0.
    const int sources = model_.ExtendedInputs(card_) ? kInputSourceCount : kBasicInputSourceCount;
    fill(PopupMenuInputSource, "SubMenuInputSource", kInputSourceShown, sources, 0,
         handler(&TBitsyncMmiForm::SubMenuInputSourceClick));
    // When that file exists the last input-source entry is hidden rather than removed, so the
    // other entries keep their tags.
    if (FileExists("tolquarn.atf")) {
        const QList<QAction*> entries = PopupMenuInputSource->actions();
        if (!entries.isEmpty()) entries.back()->setVisible(false);
    }
    fill(PopupMenuInputCode, "SubMenuInputCode", kInputCodeNames, kInputCodeCount, 0,
         handler(&TBitsyncMmiForm::SubMenuInputCodeClick));
    // In alt mode the extra "5.0" entry has tag -1 and the narrow-loop names take tags 1 to
    // kNarrowLoopCount, so a stored index k names table entry k - 1; Redraw undoes this shift.
    if (altMode_) {
        AddPopupMenuItem(PopupMenuLoopBandwidth, "SubMenuLoopBandwidth99", "5.0",
                         handler(&TBitsyncMmiForm::SubMenuLoopBandwidthClick), -1);
        fill(PopupMenuLoopBandwidth, "SubMenuLoopBandwidth", kNarrowLoopNames, kNarrowLoopCount, 1,
             handler(&TBitsyncMmiForm::SubMenuLoopBandwidthClick));
    } else {
        // Otherwise each tag equals its table index.
        fill(PopupMenuLoopBandwidth, "SubMenuLoopBandwidth", kNarrowLoopNames, kNarrowLoopCount, 0,
             handler(&TBitsyncMmiForm::SubMenuLoopBandwidthClick));
    }
    fill(PopupMenuOutputCode, "SubMenuOutputCode", kOutputCodeNames, kOutputCodeCount, 0,
         handler(&TBitsyncMmiForm::SubMenuOutputCodeClick));
    Redraw();
}

// Without a card window the labels are not redrawn either; otherwise the notice goes out first and
// the labels are refreshed after.
void TBitsyncMmiForm::Notify() {
    if (!cardWindow_) return;
    cardWindow_->HandleNotice(irig::kBitsyncPanelNotice, 0, 0);
    Redraw();
}

void TBitsyncMmiForm::NotifyIfChanged(const Rt63BitsyncSetup& before) {
    const Rt63BitsyncSetup now = model_.Setup(card_);
    if (std::memcmp(&before, &now, sizeof now) != 0) Notify();  // the entry it had changes nothing
}

// Outside alt mode, an index below MaxLoopBandwidthIndex for the bit rate is raised to that index,
// with two log lines; an index at or above it is left. With a limit of 3, index 1 becomes 3.
void TBitsyncMmiForm::ApplyLoopBandwidthLimit() {
    const Rt63BitsyncSetup s = model_.Setup(card_);
    const int maxIndex = MaxLoopBandwidthIndex(s.BitRate);
    if (altMode_ || s.LoopBandwidth >= maxIndex) return;
    LogMessage("Exceeded Maximum Loop BandWidth for Bitrate selected", 0);
    LogMessage(" ... setting to maximum Loop BandWidth", 0);
    console::DoubleTick();
    Edit([maxIndex](Rt63BitsyncSetup& setup) { setup.LoopBandwidth = maxIndex; });
}

void TBitsyncMmiForm::LabelBitrateClick() {
    const Rt63BitsyncSetup s = model_.Setup(card_);
    uint32_t rate = static_cast<uint32_t>(s.BitRate);
    // A termination close may have freed the card window (and so this panel) meanwhile.
    const QPointer<TBitsyncMmiForm> alive(this);
    const bool inRange = PromptNumberInRange("Enter the Bit Rate", rate, static_cast<uint32_t>(MaxBitRate(s)), 10, 10);
    // If the panel was deleted while the prompt was open, touching any member would use freed
    // memory, so it returns at once.
    if (!alive) return;
    // An out-of-range answer sounds the alarm; whether the rate differs still decides the rest.
    if (!inRange) SpeakerAlarm();
    if (static_cast<int32_t>(rate) == s.BitRate) return;  // cancelled, refused or the rate it has
    Edit([rate](Rt63BitsyncSetup& setup) { setup.BitRate = static_cast<int32_t>(rate); });
    // The bandwidth is checked against the new rate's limit, and the single Notify covers both
    // edits.
    ApplyLoopBandwidthLimit();
    Notify();
}

void TBitsyncMmiForm::LabelFilterMethodClick() {
    // Toggles between 0 and 1; any nonzero value becomes 0, and Redraw shows nonzero as "NONE".
    Edit([](Rt63BitsyncSetup& s) { s.BitDecisionDetector = s.BitDecisionDetector ? 0 : 1; });
    Notify();
}

void TBitsyncMmiForm::LabelQuickReactClick() {
    // Quick react is kept outside the setup struct and has its own model getter and setter.
    model_.SetQuickReact(card_, !model_.QuickReact(card_));
    Notify();
}

void TBitsyncMmiForm::CheckBox90DegClkOutClick() {
    // clicked fires after the toggle, so isChecked already gives the new state.
    const bool on = CheckBox90DegClkOut->isChecked();
    Edit([on](Rt63BitsyncSetup& s) { s.Do90DegClkOut = on ? 1 : 0; });
    Notify();
}

void TBitsyncMmiForm::SubMenuInputSourceClick(QObject* sender) {
    // AsMenuItem gives null for a sender that is not a menu entry, and the pick is then ignored.
    QAction* item = AsMenuItem(sender);
    if (!item) return;
    const int tag = MenuItemTag(item);
    const Rt63BitsyncSetup before = model_.Setup(card_);
    Edit([tag](Rt63BitsyncSetup& s) { s.InputSource = tag; });
    NotifyIfChanged(before);
}

void TBitsyncMmiForm::SubMenuInputCodeClick(QObject* sender) {
    QAction* item = AsMenuItem(sender);
    if (!item) return;
    const int tag = MenuItemTag(item);
    const Rt63BitsyncSetup before = model_.Setup(card_);
    bool lowered = false;
    // The rate is capped inside the same edit, so the setup never holds a rate above the new
    // code's MaxBitRate; lowered is captured by reference to report it.
    Edit([&](Rt63BitsyncSetup& s) {
        s.InputCode = tag;
        const int32_t max = MaxBitRate(s);
        if (s.BitRate > max) {
            s.BitRate = max;
            lowered = true;
        }
    });
    // The bandwidth is checked only when the rate was lowered.
    if (lowered) ApplyLoopBandwidthLimit();
    NotifyIfChanged(before);
}

void TBitsyncMmiForm::SubMenuLoopBandwidthClick(QObject* sender) {
    QAction* item = AsMenuItem(sender);
    if (!item) return;
    const int tag = MenuItemTag(item);
    const Rt63BitsyncSetup before = model_.Setup(card_);
    Edit([tag](Rt63BitsyncSetup& s) { s.LoopBandwidth = tag; });
    // A picked bandwidth below the rate's limit is raised before the comparison, so the notice
    // reflects the final value.
    ApplyLoopBandwidthLimit();
    NotifyIfChanged(before);
}

void TBitsyncMmiForm::SubMenuOutputCodeClick(QObject* sender) {
    QAction* item = AsMenuItem(sender);
    if (!item) return;
    const int tag = MenuItemTag(item);
    const Rt63BitsyncSetup before = model_.Setup(card_);
    Edit([tag](Rt63BitsyncSetup& s) { s.OutputCode = tag; });
    NotifyIfChanged(before);
}

namespace {
// A value outside its table has no name; its number keeps it visible.
QString NameOrNumber(const char* const* table, int count, int index) {
    // TableName is called for every index, but its result is used only for an index inside the
    // table.
    const std::string name = TableName(table, count, index);
    // Index 9 in a table of 4 shows "#9".
    return index >= 0 && index < count ? QString::fromStdString(name) : QString("#%1").arg(index);
}
}  // namespace

void TBitsyncMmiForm::Redraw() {
    const Rt63BitsyncSetup s = model_.Setup(card_);
    LabelBitrate->setText(QString::fromStdString(BitRateText(s.BitRate)));
    LabelSource->setText(NameOrNumber(kInputSourceShown, kInputSourceCount, s.InputSource));
    LabelInputCode->setText(NameOrNumber(kInputCodeNames, kInputCodeCount, s.InputCode));
    // Outside alt mode the stored index is the table position; in alt mode it is one above it, so
    // 3 shows the third name.
    if (!altMode_)
        LabelBw->setText(NameOrNumber(kNarrowLoopNames, kNarrowLoopCount, s.LoopBandwidth));
    else if (s.LoopBandwidth < 0)
        LabelBw->setText("5.0");
    else  // 0 has no alternate entry: it goes to the card as "2.0"
        LabelBw->setText(NameOrNumber(kNarrowLoopNames, kNarrowLoopCount, std::max(0, s.LoopBandwidth - 1)));
    // Nonzero means no filter; zero means the RRC filter.
    LabelFilterMethod->setText(s.BitDecisionDetector ? "NONE" : "USE RRC FILTER");
    StaticTextOutputCode->setVisible(true);
    LabelQuickReact->setVisible(true);
    LabelQuickReact->setText(model_.QuickReact(card_) ? "ON" : "OFF");
    LabelOutputCode->setText(NameOrNumber(kOutputCodeNames, kOutputCodeCount, s.OutputCode));
    // setChecked emits no clicked, so this does not re-enter CheckBox90DegClkOutClick.
    CheckBox90DegClkOut->setChecked(s.Do90DegClkOut != 0);
}

// Repaints the form, frame, captions, checkbox and heading; the value labels keep the colours set
// in MakeValue.
void TBitsyncMmiForm::ApplyColours(uint32_t background, uint32_t captionText) {
    Paint(this, background, captionText);
    Paint(Panel1, background, captionText);
    for (QLabel* l : captions_) Paint(l, background, captionText);
    // The checkbox is coloured through a style sheet that also sets its 10 px font.
    CheckBox90DegClkOut->setStyleSheet(
        QString("QCheckBox { color: %1; background-color: %2; font-size: 10px; }")
            .arg(ColorFromWindows(captionText).name(), ColorFromWindows(background).name()));
    // The heading's numeric colour is caption + 16, which is no plain colour (16777231
    // overflows 24 bits); it is kept as a value and the heading painted in yellow.
    headingColour_ = captionText + 16;
    Paint(LabelIBitsyncLabel, background, WindowsColors::kYellow);
}

}  // namespace rt63
