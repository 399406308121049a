#pragma once
// The card window: one per card in use, hosting the card's two setup panels, two
// link-analysis panels and the IRIG reader panel on four pages.
#include <QWidget>

#include "console/CardModelState.h"
#include "irig/CardWindowNotice.h"
#include "rt61/Rt61Console.h"
#include "rt61/Rt61DisplayColours.h"

namespace console {
class SendSequence;
}

class QTabWidget;
class QTimer;
class QFrame;
class TIrigReaderMmiForm;
class progrt61class;

namespace rt61 {

class TBitsyncLaMmiForm;
class TRt61SetupMMIForm;

class TRt61MmiForm : public QWidget, public irig::CardWindowNotice {
    Q_OBJECT
public:
    // `console` receives the window's place when the operator closes it.
    TRt61MmiForm(QWidget* owner, progrt61class& model, int card, bool oneChannel, Rt61Console& console);
    ~TRt61MmiForm() override;

    // The Setup page's panels now, the other pages' one per turn of the event loop after,
    // so that building a window never holds the GUI thread long. Asking for a panel, or
    // turning to its page, builds what is left at once.
    void BuildCardWindow();
    void BuildAllPages();
    void SendIrigSetup();
    void SendBitsyncSetups();
    // The card's IRIG setup, then each channel's bitsync setup 100 ms apart, from the
    // sequence's timer (start-up, recall, a window opened).
    void QueueSetups(console::SendSequence& sequence);
    void UpdateCardCaption();
    void ApplyCardColours(const Rt61DisplayColours& colours);
    // The colours BuildCardWindow paints in (it paints once; ApplyCardColours repaints).
    void UseCardColours(const Rt61DisplayColours& colours) { colours_ = colours; }
    void IrigRefresh();
    void PanelRefresh();
    // Repaints what the card model changed since the last pass (caption, panels).
    void FollowModel();
    void HandleNotice(int message, int first, int second) override;

    int Card() const { return card_; }
    bool OneChannel() const { return oneChannel_; }
    bool Closed() const { return closed_; }
    TRt61SetupMMIForm* SetupPanel(int channel) const { return setupPanels_[channel]; }
    TBitsyncLaMmiForm* LinkAnalysisPanel(int channel) {
        BuildAllPages();
        return laPanels_[channel];
    }
    TIrigReaderMmiForm* IrigPanel() {
        BuildAllPages();
        return irigPanel_;
    }
    QTabWidget* PageControl() const { return PageControl1; }

protected:
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery

private:
    void PageControl1Change();
    void FreePanels();
    void PaintShell(const Rt61DisplayColours& colours);
    bool BuildNextPage();  // false when every page is built (or the window closed)

    progrt61class& model_;
    int card_;
    bool oneChannel_;
    bool closed_ = false;
    bool refreshGuard_ = true;  // no panel refresh before the window is built
    console::RevisionFollower follower_;
    Rt61Console& console_;
    Rt61DisplayColours colours_;
    TBitsyncLaMmiForm* laPanels_[2] = {nullptr, nullptr};
    TRt61SetupMMIForm* setupPanels_[2] = {nullptr, nullptr};
    TIrigReaderMmiForm* irigPanel_ = nullptr;
    QTimer* pagesTimer_ = nullptr;

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheetSetup = nullptr;
    QWidget* TabSheetAnalysis1 = nullptr;
    QWidget* TabSheetAnalysis2 = nullptr;
    QWidget* TabSheetIrig = nullptr;
    QFrame* PanelBitsync1 = nullptr;
    QFrame* PanelBitsync2 = nullptr;
    QFrame* PanelAnalysis1 = nullptr;
    QFrame* PanelAnalysis2 = nullptr;
    QFrame* PanelIrig = nullptr;
};

}  // namespace rt61
