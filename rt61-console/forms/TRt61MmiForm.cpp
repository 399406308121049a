/*
 * Builds one card's tool window with four tabs: Setup, two Link Analysis pages and Irig.
 * BuildCardWindow fills the Setup tab's two setup panels right away. A zero-delay single-shot
 * timer then creates the two link-analysis panels and the IRIG panel, one per turn of the event
 * loop. Turning to another tab, or asking for a panel, finishes the rest at once through
 * BuildAllPages. Refresh calls from outside are refused by refreshGuard_ until the Setup panels
 * exist. Closing stores the window's place in the console, frees every panel and marks the window
 * closed, which stops both pending page builds and queued sends.
 */
#include "rt61/TRt61MmiForm.h"

#include <QCloseEvent>
#include <QFrame>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <cmath>

#include "PanelPaint.h"
#include "console/DoubleTick.h"
#include "console/SendSequence.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/Readability.h"
#include "irig/IrigReaderMmiForm.h"
#include "irig/IrigSetupKeys.h"
#include "rt61/TBitsyncLaMmiForm.h"
#include "rt61/TRt61SetupMMIForm.h"
#include "rt61/progrt61class.h"

namespace rt61 {

// The window starts with no panels, so BuildCardWindow must follow before refreshes or sends do
// anything.
TRt61MmiForm::TRt61MmiForm(QWidget* owner, progrt61class& model, int card, bool oneChannel, Rt61Console& console)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      model_(model), card_(card), oneChannel_(oneChannel), console_(console) {
    // FormCreate
    setObjectName(QString("Rt61MmiForm%1").arg(card + 1));
    setProperty("HelpContext", 7300);
    // 432 wide by design, but the IRIG panel is 434 wide: the pages take it whole.
    resize(446, 606);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setGeometry(0, 0, 446, 605);
    // Tabs are added in call order, which fixes the indices at 0 Setup, 1 Link Analysis 1, 2 Link
    // Analysis 2 and 3 Irig. PageControl1Change, PanelRefresh and the one-channel hiding of tab 2
    // all rely on those indices.
    auto page = [this](QWidget*& sheet, const char* name, const char* caption) {
        sheet = new QWidget;
        sheet->setObjectName(name);
        PageControl1->addTab(sheet, caption);
    };
    page(TabSheetSetup, "TabSheetSetup", "Setup");
    page(TabSheetAnalysis1, "TabSheetAnalysis1", "Link Analysis 1");
    page(TabSheetAnalysis2, "TabSheetAnalysis2", "Link Analysis 2");
    page(TabSheetIrig, "TabSheetIrig", "Irig");
    PanelBitsync1 = MakeFrame(TabSheetSetup, "PanelBitsync1", QRect(0, 0, 424, 290));
    PanelBitsync2 = MakeFrame(TabSheetSetup, "PanelBitsync2", QRect(0, 290, 424, 290));
    PanelAnalysis1 = MakeFrame(TabSheetAnalysis1, "PanelAnalysis1", QRect(0, 0, 424, 388));
    PanelAnalysis2 = MakeFrame(TabSheetAnalysis2, "PanelAnalysis2", QRect(0, 0, 424, 388));
    PanelIrig = MakeFrame(TabSheetIrig, "PanelIrig", QRect(0, 0, 434, 102));
    for (QFrame* f : {PanelBitsync1, PanelBitsync2, PanelAnalysis1, PanelAnalysis2, PanelIrig})
        f->setFrameShape(QFrame::NoFrame);
    PageControl1->setCurrentIndex(0);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TRt61MmiForm::PageControl1Change);
    pagesTimer_ = new QTimer(this);
    pagesTimer_->setObjectName("PagesTimer");
    pagesTimer_->setSingleShot(true);
    // Each timeout builds at most one panel. It re-arms with zero delay only while BuildNextPage
    // reports it built something, so the chain ends once all three are built or the window is
    // closed.
    connect(pagesTimer_, &QTimer::timeout, this, [this] {
        if (BuildNextPage()) pagesTimer_->start(0);
    });
    closed_ = false;
    // Left set until BuildCardWindow ends, so PanelRefresh ignores timer passes that arrive while
    // the window is half built.
    refreshGuard_ = true;
}

TRt61MmiForm::~TRt61MmiForm() = default;

// The setup panels come first because BuildNextPage does nothing while setupPanels_[0] is null.
// The guard is dropped and the page timer started only after the layout is final.
void TRt61MmiForm::BuildCardWindow() {
    setupPanels_[0] = new TRt61SetupMMIForm(PanelBitsync1, model_, 0, card_, console_.flags, colours_);
    setupPanels_[1] = new TRt61SetupMMIForm(PanelBitsync2, model_, 1, card_, console_.flags, colours_);
    PaintShell(colours_);
    inhouse::KeepControlsReadable(this);
    // Brings the panels' visibility and the console's LinkAnalysisVisible flags into line with the
    // current tab, which is Setup.
    PageControl1Change();
    UpdateCardCaption();
    if (oneChannel_) {
        PageControl1->setTabVisible(2, false);
        // For example, with the first frame at y 0 and 290 high, the window becomes 340 high and
        // the tab control 339.
        const int height = PanelBitsync1->height() + PanelBitsync1->y() + 50;
        resize(width(), height);
        PageControl1->resize(PageControl1->width(), height - 1);
        TabSheetSetup->setFixedHeight(PanelBitsync1->height());
        PanelBitsync2->hide();
    }
    refreshGuard_ = false;
    pagesTimer_->start(0);
}

// Builds in a fixed order: channel 0's link analysis, then channel 1's, then the IRIG panel.
// Channel 1's panel is built even on a one-channel card, whose tab is only hidden.
bool TRt61MmiForm::BuildNextPage() {
    if (closed_ || !setupPanels_[0]) return false;
    QWidget* built = nullptr;
    if (!laPanels_[0]) {
        built = laPanels_[0] = new TBitsyncLaMmiForm(PanelAnalysis1, this, model_, 0, card_, colours_);
    } else if (!laPanels_[1]) {
        built = laPanels_[1] = new TBitsyncLaMmiForm(PanelAnalysis2, this, model_, 1, card_, colours_);
    } else if (!irigPanel_) {
        Rt61CardRecord& record = model_.Card(card_);
        // The IRIG panel receives pointers into the card's record in the model, so it reads and
        // edits that record directly.
        irigPanel_ = new TIrigReaderMmiForm(PanelIrig, IrigPanelLayout::Rt61, card_, &record.irig.Setup,
                                            &record.irig.Track, this, model_.State(), progrt61class::kIrigUnit);
        irigPanel_->ApplyColours(colours_.background, colours_.valueText, colours_.captionText);
        built = irigPanel_;
    } else {
        return false;
    }
    inhouse::KeepControlsReadable(built);
    return true;
}

// Returns at once when the timer is idle, which happens before BuildCardWindow starts it and after
// the last page is built. Otherwise it builds every remaining panel synchronously.
void TRt61MmiForm::BuildAllPages() {
    if (!pagesTimer_->isActive()) return;
    pagesTimer_->stop();
    while (BuildNextPage()) {
    }
}

void TRt61MmiForm::SendIrigSetup() {
    model_.SendIrigSetup(card_);
    console::DoubleTick();
}

// Only channel 0 on a one-channel card. Channels whose panel does not exist yet are skipped.
void TRt61MmiForm::SendBitsyncSetups() {
    for (int ch = 0; ch < (oneChannel_ ? 1 : 2); ++ch)
        if (setupPanels_[ch]) setupPanels_[ch]->Apply();
}

// Each step holds a QPointer and re-checks live() when it actually runs. A window that is closed
// or deleted in the meantime, or a program that is closing, turns its steps into no-ops. The null
// check covers panels that FreePanels has already deleted.
void TRt61MmiForm::QueueSetups(console::SendSequence& sequence) {
    const QPointer<TRt61MmiForm> self(this);
    auto live = [self] { return self && !self->Closed() && !ProgramClosing; };
    sequence.Add(0, [self, live] {
        if (live()) self->SendIrigSetup();
    });
    for (int ch = 0; ch < (oneChannel_ ? 1 : 2); ++ch)
        sequence.Add(100, [self, live, ch] {
            if (live() && self->setupPanels_[ch]) self->setupPanels_[ch]->Send();
        });
}

void TRt61MmiForm::UpdateCardCaption() {
    // Simulate mode invents the values; a substitute library simulates the cards: both
    // are named, so nobody takes them for a live card's.
    const bool simulated = model_.Simulate() || model_.SimulatedCards();
    setWindowTitle(QString("RT61 Card %1").arg(card_ + 1) + (simulated ? " SIMULATED" : ""));
}

// Keeps the colours in colours_, so panels that BuildNextPage creates later are painted in the
// current scheme.
void TRt61MmiForm::PaintShell(const Rt61DisplayColours& colours) {
    colours_ = colours;
    PaintBackground(this, colours.background);
    for (QWidget* w : {TabSheetSetup, TabSheetAnalysis1, TabSheetAnalysis2, TabSheetIrig})
        PaintBackground(w, colours.background);
    PaintText(PanelIrig, colours.background, colours.captionText);
}

// Only panels built so far are repainted here. Panels built later pick the scheme up from
// colours_.
void TRt61MmiForm::ApplyCardColours(const Rt61DisplayColours& colours) {
    PaintShell(colours);
    for (int ch = 0; ch < 2; ++ch) {
        if (laPanels_[ch]) laPanels_[ch]->ApplyColours(colours);
        if (setupPanels_[ch]) setupPanels_[ch]->ApplyColours(colours);
    }
    if (irigPanel_) irigPanel_->ApplyColours(colours.background, colours.valueText, colours.captionText);
    inhouse::KeepControlsReadable(this);
}

// On Setup (0) or Irig (3) both link-analysis flags become false. On page 1 only channel 0's is
// true, and on page 2 only channel 1's.
void TRt61MmiForm::PageControl1Change() {
    const int page = PageControl1->currentIndex();
    if (page != 0) BuildAllPages();  // before the page paints
    PanelAnalysis1->setVisible(page == 1);
    PanelAnalysis2->setVisible(page == 2);
    console_.flags.LinkAnalysisVisible[card_][0] = page == 1;
    console_.flags.LinkAnalysisVisible[card_][1] = page == 2;
}

// A non-finite time is shown as 0. In simulate mode the status is derived from the card's IRIG
// setup rather than read from the card.
void TRt61MmiForm::IrigRefresh() {
    if (ProgramClosing || !irigPanel_) return;
    double time = 0;
    model_.GetIrigNowtime(card_, time);
    if (!std::isfinite(time)) time = 0;
    int32_t status = 0;
    const devapi::IrigSetup& setup = model_.Card(card_).irig.Setup;
    if (model_.Simulate())
        status = irig::SimulatedStatus(setup);
    else
        model_.GetIrigStatus(card_, status);
    irigPanel_->StatusDisplay(status, time);
}

// The follower compares the model's state with what was painted last. When nothing changed, the
// caption and panels are left alone. Setup panels are not included because they track their own
// fingerprints.
void TRt61MmiForm::FollowModel() {
    if (!follower_.NeedsPaint(model_.State())) return;
    UpdateCardCaption();
    if (irigPanel_) irigPanel_->FollowModel();
    for (TBitsyncLaMmiForm* panel : laPanels_)
        if (panel) panel->FollowModel();
}

// FollowModel runs before the guard is set. Setup panels are asked on every pass and skip
// themselves while hidden. A link-analysis panel refreshes only while its own tab is current: page
// 1 refreshes channel 0, page 2 channel 1.
void TRt61MmiForm::PanelRefresh() {
    if (refreshGuard_ || ProgramClosing) return;
    FollowModel();
    refreshGuard_ = true;
    const int page = PageControl1->currentIndex();
    for (int ch = 0; ch < (oneChannel_ ? 1 : 2); ++ch) {
        if (setupPanels_[ch]) setupPanels_[ch]->PeriodicRefresh();
        if (laPanels_[ch] && page == ch + 1) laPanels_[ch]->PeriodicRefresh();
    }
    refreshGuard_ = false;
}

// Any other message is ignored.
void TRt61MmiForm::HandleNotice(int message, int first, int second) {
    (void)first;
    (void)second;  // the channels' marks follow the sends themselves
    if (message == irig::kLinkAnalysisReloadNotice) {
        SendBitsyncSetups();
        UpdateCardCaption();
        SpeakerTick();
    } else if (message == irig::kIrigReloadNotice) {
        SendIrigSetup();
        UpdateCardCaption();
        SpeakerTick();
    }
}

// The timer is stopped first so a pending timeout cannot build a panel after the free. Nulling the
// pointers makes refreshes, notices and queued sends skip the freed panels.
void TRt61MmiForm::FreePanels() {
    pagesTimer_->stop();
    delete irigPanel_;
    irigPanel_ = nullptr;
    for (int ch = 0; ch < 2; ++ch) {
        delete laPanels_[ch];
        laPanels_[ch] = nullptr;
        delete setupPanels_[ch];
        setupPanels_[ch] = nullptr;
    }
}

// The position is taken before the panels are freed. Setting closed_ stops BuildNextPage and makes
// the queued sends' live() checks fail.
void TRt61MmiForm::closeEvent(QCloseEvent* event) {
    console_.positions.cards[card_].left = x();
    console_.positions.cards[card_].top = y();
    FreePanels();
    closed_ = true;
    event->accept();  // the console's card-window set frees it once the close is done
}

}  // namespace rt61
