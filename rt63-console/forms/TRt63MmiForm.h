#pragma once
// The card window: IRIG time and lock status strip, the "Setup" tab (bitsync and IRIG
// panels) and the "Link Analysis" tab.  It sends the card's setups, marks itself edited
// when a panel changes a value, and owns the card's polling thread.
#include <QWidget>
#include <atomic>
#include <memory>

#include "irig/CardWindowNotice.h"
#include "rt63/Rt63Console.h"
#include "rt63/pollbitsyncrt63statusclass.h"

class QFrame;
class QLabel;
class QTabWidget;
namespace inhouse {
class ShapeWidget;
class ValueLabel;
}  // namespace inhouse
class TIrigReaderMmiForm;
namespace rt63 {

class TBitsyncMmiForm;
class TBitsyncLaMmiForm;

class TRt63MmiForm : public QWidget, public PolledWindow, public irig::CardWindowNotice {
    Q_OBJECT
public:
    TRt63MmiForm(rt63::Rt63Console& console, int card);
    ~TRt63MmiForm() override;

    void Build();
    // The card's IRIG and bitsync setups; the card's "Not Loaded" mark follows the outcome.
    void SendSetups();
    void ApplyColours(uint32_t background, uint32_t valueText, uint32_t captionText);
    void UpdateCaption();
    void RefreshIrigTime();
    void PageControl1Change();
    void PanelBitsyncReloadClick();
    void PollingStep();
    // Repaints what the card model changed since the last tick (caption, panels).
    void FollowModel();

    // A panel changed a value the card does not run yet (the card model's mark).
    bool Edited() const;
    bool Closed() const { return closed_; }
    TBitsyncMmiForm* BitsyncPanel() const { return bitsyncPanel_; }
    TBitsyncLaMmiForm* LinkAnalysisPanel() const { return laPanel_; }
    TIrigReaderMmiForm* IrigPanel() const { return irigPanel_; }
    QTabWidget* PageControl() const { return PageControl1; }
    bool HasPollingThread() const { return pollThread_ != nullptr; }
    // Steady-clock time (ns) at which the last poll asked for a repaint; for latency checks.
    int64_t LastPollRequestNs() const { return lastPollRequestNs_.load(); }

    // PolledWindow
    int CardIndex() const override { return card_; }
    bool IsCreating() const override { return creating_.load(); }
    bool LinkAnalysisTabActive() const override { return linkTabActive_.load(); }
    int32_t LockStatus() const override { return lockStatus_.load(); }
    bool HasLinkAnalysisPanel() const override { return laPanelPresent_.load(); }
    void RequestPanelRefresh() override;
    bool IsShown() const override { return isVisible(); }
    void RefreshLockStatus() override;

    // CardWindowNotice: 710, 720 and 102400 mark the window edited.
    void HandleNotice(int message, int first, int second) override;

signals:
    void panelRefreshed();  // after the link-analysis panel repainted fresh values

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void RefreshLinkPanel();
    // The posted refresh: every window whose poll asked for one since the last.
    static void RefreshRequestedPanels();
    void StopPolling();
    void FreePanels();

    rt63::Rt63Console& console_;
    rt63::progrt63class& model_;
    const int card_;
    std::atomic<bool> creating_{true};
    bool statusBusy_ = true;
    std::atomic<int32_t> lockStatus_{0};
    std::atomic<bool> linkTabActive_{false};
    std::atomic<bool> laPanelPresent_{false};
    std::atomic<int64_t> lastPollRequestNs_{0};
    std::atomic<bool> refreshWanted_{false};
    rt63::DisplayColours colours_;
    console::RevisionFollower follower_;
    bool closed_ = false;
    std::unique_ptr<rt63::pollbitsyncrt63statusclass> pollThread_;

    TIrigReaderMmiForm* irigPanel_ = nullptr;
    TBitsyncLaMmiForm* laPanel_ = nullptr;
    TBitsyncMmiForm* bitsyncPanel_ = nullptr;

    QFrame* PanelStatus = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* LabelIrig = nullptr;
    QLabel* Label2 = nullptr;
    inhouse::ShapeWidget* ShapeBitsyncStatus = nullptr;
    QLabel* LabelBitsyncStatus = nullptr;
    QLabel* LabelNotLoaded = nullptr;
    inhouse::ValueLabel* PanelBitsyncReload = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheetSetup = nullptr;
    QWidget* TabSheetAnalysis = nullptr;
    QFrame* PanelBitsync = nullptr;
    QFrame* PanelIrig = nullptr;
    QFrame* PanelAnalysis = nullptr;
};

}  // namespace rt63
