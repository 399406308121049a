/*
 * Builds one card's window on the shared card model. A status strip shows the IRIG time and
 * bitsync lock, the Setup page holds the bitsync and IRIG panels, and the Link Analysis page holds
 * the analysis panel. The constructor lays out the fixed widgets, Build then makes the three
 * panels, and the main form's timer calls FollowModel, RefreshIrigTime and PollingStep on each
 * tick. The polling threads pass lock status and refresh requests through atomics, and those
 * requests are gathered into one queued call on the GUI thread that serves every open window.
 * Closing the window stops its poll before its panels are freed.
 */
#include "rt63/TRt63MmiForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "console/DoubleTick.h"
#include "console/WriteAsYouGo.h"
#include "inhouse/KeyboardAccess.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/QtDialogsService.h"
#include "inhouse/Readability.h"
#include "inhouse/ShapeWidget.h"
#include "inhouse/ValueLabel.h"
#include "inhouse/WindowsColor.h"
#include "irig/IrigReaderMmiForm.h"
#include "irig/IrigSetupKeys.h"
#include "rt63/TBitsyncLaMmiForm.h"
#include "rt63/TBitsyncMmiForm.h"

namespace rt63 {

using inhouse::ColorFromWindows;
using inhouse::KeepControlsReadable;
using inhouse::MakeBar;
using inhouse::TabInReadingOrder;
using inhouse::ValueLabel;
using inhouse::WidthForTitle;
namespace WindowsColors = inhouse::WindowsColors;

// Sends the card's current setup and returns the model's answer. In the alternate loop-bandwidth
// mode, ShiftLoopBandwidth splits the value: the copy sent to the card carries shift.sent, and the
// model keeps shift.stored.
bool SendCardSetups(Rt63Console& console, int card) {
    progrt63class& model = *console.model;
    // Taken as a copy, so changing the value to send does not change the model's setup; only
    // EditSetup does that.
    Rt63BitsyncSetup sent = model.Setup(card);
    if (console.AltLoopBandwidthMode) {
        // The card's table starts one entry later than the alternate menu.
        const LoopBandwidthShift shift = ShiftLoopBandwidth(sent.LoopBandwidth);
        sent.LoopBandwidth = shift.sent;
        model.EditSetup(card, [&](Rt63BitsyncSetup& s) { s.LoopBandwidth = shift.stored; });
    }
    return model.SendSetups(card, sent);
}

const char* LockStatusText(int32_t status) {
    // Statuses 0 to 5 have texts, and 2 and 3 both read LOCK; any other value gives an empty
    // string.
    static const char* const texts[] = {"NOCLK_NOSIG", "SEARCH", "LOCK", "LOCK", "ERROR", "DOES NOT EXIST"};
    return status >= 0 && status <= 5 ? texts[status] : "";
}

uint32_t LockStatusColour(int32_t status) {
    // Indexed like the texts: status 3 reads LOCK like 2 but is drawn yellow rather than lime, and
    // out-of-range values are gray.
    static const uint32_t colours[] = {WindowsColors::kBlack,  WindowsColors::kRed, WindowsColors::kLime,
                                       WindowsColors::kYellow, WindowsColors::kRed, WindowsColors::kGray};
    return status >= 0 && status <= 5 ? colours[status] : WindowsColors::kGray;
}

namespace {

// The open card windows, for the one posted refresh their polls share (GUI thread only).
std::vector<TRt63MmiForm*>& OpenWindows() {
    // Each window adds itself in its constructor and removes itself in its destructor.
    static std::vector<TRt63MmiForm*> windows;
    return windows;
}
// A refresh post is on its way to the GUI thread.
std::atomic<bool> refreshPosted{false};

// Minimum width. UpdateCaption widens the window past it for a long caption but never narrows it
// below it.
constexpr int kDesignWidth = 227;

// Sets both the WindowText and Text roles, so labels and text-entry widgets alike take the colour.
void SetTextColour(QWidget* w, uint32_t colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, ColorFromWindows(colour));
    p.setColor(QPalette::Text, ColorFromWindows(colour));
    w->setPalette(p);
}

void SetBackground(QWidget* w, uint32_t colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ColorFromWindows(colour));
    // Without auto-fill, a child widget does not paint its Window colour.
    w->setAutoFillBackground(true);
    w->setPalette(p);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    return l;
}

}  // namespace

// console.model must already be set: the reference is bound here and kept for the window's life.
TRt63MmiForm::TRt63MmiForm(Rt63Console& console, int card)
    : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      console_(console), model_(*console.model), card_(card) {
    setObjectName("TRt63MmiForm");
    // 457 is the 39-pixel status strip plus the 418-pixel tab widget below it.
    setFixedSize(kDesignWidth, 457);
    // The layout is in the design's pixels: a small font keeps every caption inside it.
    QFont small = font();
    small.setPixelSize(10);
    setFont(small);
    SetBackground(this, 16744448);

    PanelStatus = new QFrame(this);
    PanelStatus->setObjectName("PanelStatus");
    PanelStatus->setGeometry(0, 0, kDesignWidth, 39);
    PanelStatus->setToolTip("Irig Time and Bitsync Lock Status");
    Label1 = MakeLabel(PanelStatus, "Label1", "Time", {4, 3, 40, 15});
    LabelIrig = MakeLabel(PanelStatus, "LabelIrig", "", {48, 3, 110, 15});
    Label2 = MakeLabel(PanelStatus, "Label2", "Bit Sync", {4, 21, 46, 15});
    ShapeBitsyncStatus = MakeBar(PanelStatus, "ShapeBitsyncStatus");
    ShapeBitsyncStatus->setGeometry(52, 23, 25, 12);
    // The shape's legend lists the six statuses with the same colours and texts the strip uses.
    std::vector<std::pair<uint32_t, QString>> lockStates;
    for (int32_t status = 0; status <= 5; ++status)
        lockStates.emplace_back(LockStatusColour(status), LockStatusText(status));
    ShapeBitsyncStatus->SetMeaning("Bit Sync", lockStates);
    LabelBitsyncStatus = MakeLabel(PanelStatus, "LabelBitsyncStatus", "NOCLK_NOSIG", {82, 21, 100, 15});
    LabelNotLoaded = MakeLabel(PanelStatus, "LabelNotLoaded", "Not Loaded", {160, 3, 64, 15});
    SetBackground(LabelNotLoaded, 0x000080);  // maroon
    // Stays hidden until UpdateCaption finds the card edited.
    LabelNotLoaded->setVisible(false);
    PanelBitsyncReload = new ValueLabel(PanelStatus, "PanelBitsyncReload");
    PanelBitsyncReload->setText("Re Load");
    PanelBitsyncReload->setAlignment(Qt::AlignCenter);
    PanelBitsyncReload->setGeometry(178, 20, 46, 16);
    PanelBitsyncReload->setToolTip("Reload entire RT63 setup");
    PanelBitsyncReload->SetBackgroundColor(WindowsColors::kSilver);
    PanelBitsyncReload->SetTextColor(WindowsColors::kBlack);
    connect(PanelBitsyncReload, &ValueLabel::clicked, this, &TRt63MmiForm::PanelBitsyncReloadClick);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setGeometry(0, 39, kDesignWidth, 418);
    TabSheetSetup = new QWidget;
    TabSheetSetup->setObjectName("TabSheetSetup");
    TabSheetAnalysis = new QWidget;
    TabSheetAnalysis->setObjectName("TabSheetAnalysis");
    PageControl1->addTab(TabSheetSetup, "Setup");
    PageControl1->addTab(TabSheetAnalysis, "Link Analysis");
    PanelBitsync = new QFrame(TabSheetSetup);
    PanelBitsync->setObjectName("PanelBitsync");
    PanelBitsync->setGeometry(0, 0, 221, 174);
    PanelIrig = new QFrame(TabSheetSetup);
    PanelIrig->setObjectName("PanelIrig");
    // The IRIG panel starts at 254, leaving 80 pixels below the 174-pixel bitsync panel.
    PanelIrig->setGeometry(0, 174 + 80, 221, 135);
    PanelAnalysis = new QFrame(TabSheetAnalysis);
    PanelAnalysis->setObjectName("PanelAnalysis");
    PanelAnalysis->setGeometry(0, 0, 221, 388);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });

    // Registered here so RefreshRequestedPanels can reach this window.
    OpenWindows().push_back(this);
    FormCreate();
}

TRt63MmiForm::~TRt63MmiForm() {
    // The poll stops first, so it cannot use panels while they are being deleted.
    StopPolling();
    FreePanels();
    // std::erase removes every entry that points at this window.
    std::erase(OpenWindows(), this);
}

void TRt63MmiForm::FormCreate() {
    closed_ = false;
    // Keeps RefreshLockStatus out until Build clears it.
    statusBusy_ = true;
    lockStatus_.store(0);
    model_.SetLastBitsyncStatus(card_, 0);
    model_.GetBitsyncOptions(card_);
    // Signals are blocked so selecting Setup here does not run PageControl1Change, which would
    // send setups before any panel exists.
    PageControl1->blockSignals(true);
    PageControl1->setCurrentWidget(TabSheetSetup);
    PageControl1->blockSignals(false);
    colours_ = console_.colours;
}

void TRt63MmiForm::Build() {
    devapi::IrigCardSetup& irig = model_.Irig(card_);
    irigPanel_ = new TIrigReaderMmiForm(PanelIrig, IrigPanelLayout::Rt63, card_, &irig.Setup, &irig.Track, this,
                                        model_.State(), 0);
    irigPanel_->setVisible(true);
    laPanel_ = new TBitsyncLaMmiForm(PanelAnalysis, card_, model_, this);
    laPanel_->setVisible(true);
    // Atomic so the polling thread can see that the panel exists.
    laPanelPresent_.store(true);
    bitsyncPanel_ = new TBitsyncMmiForm(PanelBitsync, card_, model_, console_.AltLoopBandwidthMode, this);
    bitsyncPanel_->setVisible(true);
    TabInReadingOrder(TabSheetSetup);  // its panels were made bottom first
    // The new order leaves the window without a focus widget: keys (Ctrl+Tab, Tab) would
    // reach nothing until a click.
    if (!focusWidget()) PageControl1->setFocus(Qt::OtherFocusReason);
    ApplyColours(colours_.background, colours_.valueText, colours_.captionText);
    // With Setup selected, this clears the link-analysis test flags and sends the setups once.
    PageControl1Change();
    UpdateCaption();
    statusBusy_ = false;
    // Cleared last, after the panels and status are ready, so the poll never sees a half-built
    // window.
    creating_.store(false);
}

void TRt63MmiForm::SendSetups() {
    SendCardSetups(console_, card_);
    console::DoubleTick();
    console::DoubleTick();
}

bool TRt63MmiForm::Edited() const { return model_.State().NotLoaded(card_, 0); }

void TRt63MmiForm::FollowModel() {
    // Nothing is repainted unless the follower reports a change in the model's state since the
    // last paint.
    if (!follower_.NeedsPaint(model_.State())) return;
    UpdateCaption();
    if (bitsyncPanel_) bitsyncPanel_->Redraw();
    if (irigPanel_) irigPanel_->Refresh();
    if (laPanel_) laPanel_->RefreshControls();
    RefreshLinkPanel();
}

void TRt63MmiForm::ApplyColours(uint32_t background, uint32_t valueText, uint32_t captionText) {
    colours_ = {background, valueText, captionText};
    SetBackground(this, background);
    SetBackground(PanelStatus, background);
    for (QLabel* l : {Label1, LabelIrig, Label2, LabelBitsyncStatus}) SetTextColour(l, captionText);
    // The Not Loaded mark stays white on its own background, whatever the colour scheme.
    SetTextColour(LabelNotLoaded, WindowsColors::kWhite);
    if (laPanel_) laPanel_->ApplyColours(background, valueText, captionText);
    if (bitsyncPanel_) bitsyncPanel_->ApplyColours(background, captionText);
    if (irigPanel_) irigPanel_->ApplyColours(background, valueText, captionText);
    // The pages show through between and beside the panels.
    for (QWidget* page : {TabSheetSetup, TabSheetAnalysis}) SetBackground(page, background);
    KeepControlsReadable(this);
}

void TRt63MmiForm::UpdateCaption() {
    // For example, card 0 gives "RT60P Card 1", "*RT60P Card 1" once edited, and "*RT60P Card 1
    // SIMULATED" when simulated as well.
    QString caption = QString("RT60P Card %1").arg(card_ + 1);
    const bool edited = Edited();
    if (edited) caption = "*" + caption;
    LabelNotLoaded->setVisible(edited);
    // Simulate mode invents the values; a substitute library simulates the cards: both
    // are named, so nobody takes them for a live card's.
    if (model_.Simulate() || model_.SimulatedCards()) caption += " SIMULATED";
    setWindowTitle(caption);
    // The window manager cuts a caption wider than the window's title bar: the window
    // grows for it, its strip and pages with it.
    const int wide = std::max(kDesignWidth, WidthForTitle(caption, QApplication::font()));
    // Only the width changes, and only when the required width differs from the current one; the
    // height stays fixed.
    if (wide != width()) {
        setFixedSize(wide, height());
        PanelStatus->resize(wide, PanelStatus->height());
        PageControl1->resize(wide, PageControl1->height());
    }
}

void TRt63MmiForm::PageControl1Change() {
    const bool setupTab = PageControl1->currentWidget() == TabSheetSetup;
    PanelAnalysis->setVisible(!setupTab);
    // Atomic so the polling thread can tell which page is open.
    linkTabActive_.store(!setupTab);
    if (setupTab) {
        // Link-analysis testing runs only while its tab is open.
        model_.EditSetup(card_, [](Rt63BitsyncSetup& s) {
            s.BerTestingEnabled = 0;
            s.KnownErrorMode = 0;
        });
        // Sends the setups with testing now off, so the card stops testing as soon as Setup is
        // shown.
        PanelBitsyncReloadClick();
    } else if (laPanel_) {
        laPanel_->RefreshControls();
    }
}

void TRt63MmiForm::PanelBitsyncReloadClick() {
    SendSetups();
    // Tells the as-you-go writer that something changed.
    console::WriteAsYouGo::Note();
    UpdateCaption();
}

void TRt63MmiForm::RefreshIrigTime() {
    if (ProgramClosing.load()) return;
    double now = 0;
    model_.GetIrigNowtime(card_, now);
    // A non-finite time is shown as 0.
    if (!std::isfinite(now)) now = 0;
    int32_t status = 0;  // shown when the live call fails: "OFF"
    const devapi::IrigSetup& irig = model_.Irig(card_).Setup;
    // In simulate mode the status is derived from the IRIG setup; in live mode a failed call
    // leaves 0.
    if (model_.Simulate())
        status = irig::SimulatedStatus(irig);
    else if (!model_.GetIrigStatus(card_, status))
        status = 0;
    LabelIrig->setText(QString::fromStdString(FormatTimeOfYear(now)));
    if (irigPanel_) irigPanel_->StatusDisplay(status, now);
}

void TRt63MmiForm::RefreshLockStatus() {
    // Also refuses while statusBusy_ is still set from FormCreate, that is, before Build has
    // finished.
    if (ProgramClosing.load() || statusBusy_) return;
    statusBusy_ = true;
    int32_t status = 0;
    // On a failed call the previous status stays on screen and lockStatus_ is unchanged.
    if (!model_.GetBitsyncStatus(card_, status)) {
        statusBusy_ = false;
        return;
    }
    lockStatus_.store(status);
    LabelBitsyncStatus->setText(LockStatusText(status));
    ShapeBitsyncStatus->SetBrushColor(LockStatusColour(status));
    RefreshLinkPanel();
    statusBusy_ = false;
}

void TRt63MmiForm::RefreshLinkPanel() {
    if (!laPanel_) return;
    laPanel_->RefreshValues();
    laPanel_->RefreshTopLeds(lockStatus_.load());
    laPanel_->RefreshBitRows();
}

void TRt63MmiForm::RequestPanelRefresh() {
    // Steady-clock nanoseconds, so wall-clock changes do not distort the latency.
    lastPollRequestNs_.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    refreshWanted_.store(true);
    // The windows' polling threads are woken by one tick and finish together: one posted
    // call serves them all, so they neither queue on the GUI thread's event lock in turn
    // nor wake it one by one.
    if (!refreshPosted.exchange(true))
        QMetaObject::invokeMethod(qApp, &TRt63MmiForm::RefreshRequestedPanels, Qt::QueuedConnection);
}

void TRt63MmiForm::RefreshRequestedPanels() {
    // Cleared before serving: a request that arrives during the loop posts a new call instead of
    // being lost.
    refreshPosted.store(false);
    // A window closed by a slot of another's signal is no longer there.
    std::vector<QPointer<TRt63MmiForm>> windows(OpenWindows().begin(), OpenWindows().end());
    for (const QPointer<TRt63MmiForm>& w : windows) {
        // exchange clears each window's request as it is taken, so one request gives one repaint.
        if (!w || !w->refreshWanted_.exchange(false)) continue;
        if (ProgramClosing.load() || !w->laPanel_) continue;
        w->RefreshLinkPanel();
        emit w->panelRefreshed();
    }
}

void TRt63MmiForm::PollingStep() { rt63::PollingStep(model_, *this, pollThread_); }

// Any other message is ignored.
void TRt63MmiForm::HandleNotice(int message, int, int) {
    if (message != irig::kLinkAnalysisReloadNotice && message != irig::kBitsyncPanelNotice &&
        message != irig::kIrigReloadNotice)
        return;
    // Marks the card as not loaded in the model, which is what Edited and the caption read.
    model_.State().MarkNotLoaded(card_, 0);
    console::WriteAsYouGo::Note();
    UpdateCaption();
    SpeakerTick();
}

void TRt63MmiForm::StopPolling() {
    if (!pollThread_) return;
    // Asks the thread to stop, waits for it to end, and only then destroys it.
    pollThread_->Terminate();
    pollThread_->WaitFor();
    pollThread_.reset();
}

void TRt63MmiForm::FreePanels() {
    // Cleared before the deletes, so the poll sees no panel while they go.
    laPanelPresent_.store(false);
    delete irigPanel_;
    delete laPanel_;
    delete bitsyncPanel_;
    irigPanel_ = nullptr;
    laPanel_ = nullptr;
    bitsyncPanel_ = nullptr;
}

void TRt63MmiForm::closeEvent(QCloseEvent* event) {
    // Stored so the window reopens where it was closed.
    console::CardPosition& pos = console_.positions.cards[card_];
    pos.left = x();
    pos.top = y();
    // The poll in progress ends before its panels go away.
    StopPolling();
    FreePanels();
    closed_ = true;
    event->accept();
}

}  // namespace rt63
