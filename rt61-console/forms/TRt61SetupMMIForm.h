#pragma once
// Setup panel of one bitsync channel: edits the channel's setup in place (marking it
// "Not Loaded" until "Re Load" sends it) and shows the channel's signal status.
#include <QWidget>
#include <cstdint>

#include "rt61/Rt61ConsoleFlags.h"
#include "rt61/Rt61DisplayColours.h"

class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
namespace inhouse {
class ShapeWidget;
class ValueLabel;
}  // namespace inhouse
class progrt61bitsyncclass;
class progrt61class;

namespace rt61 {

class TRt61SetupMMIForm : public QWidget {
    Q_OBJECT
public:
    // `flags` are the console's; the panel raises Busy while it applies a setup.
    // Built in `colours`: a card window's panel is painted once, not in defaults first.
    TRt61SetupMMIForm(QWidget* host, progrt61class& model, int channel, int card, ConsoleFlags& flags,
                      const Rt61DisplayColours& colours = {});

    void Refresh();
    // The 0.1 s pass: Refresh when what the panel shows has changed since its last paint
    // and its page is on show; a page turned to is painted as it is shown.
    void PeriodicRefresh();
    // "Re Load": waits 100 ms, then sends.
    void Apply();
    // Sends the setup with the channel marked busy for the refresh passes (no wait: the
    // start-up sequence spaces its sends with timers).
    void Send();
    void ApplyColours(const Rt61DisplayColours& colours);
    bool NotLoaded() const;
    int DetectorIndex() const { return detectorIndex_; }

    // Click handlers, named after their controls.
    void LabelBitRateClick();
    void LabelSourceClick();
    void LabelInputCodeClick();
    void LabelOutputCodeClick();
    void LabelClockPhaseClick();
    void LabelBwClick();
    void LabelTapeOutputCodeClick();
    void LabelInputImpedenceClick();
    void LabelDetMethodClick();
    void CheckBoxClick();
    void PanelBitsyncReloadClick() { Apply(); }

    // The loop bandwidth is raised to the band of the bit rate if it was narrower.
    void LoopBandwidthRule();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Build();
    void BuildMenus();
    void MenuChosen(QObject* sender, QMenu* menu);
    void Changed();
    void PaintConfidenceBars();
    void PaintDensityBars();
    void PaintLeds();
    // The panel in two halves, refreshed apart: the status moves every second, the setup
    // seldom.  Each returns the fingerprint of what it painted from.
    uint64_t PaintSetup();
    uint64_t PaintStatus();
    void RefreshChanged();
    uint64_t SetupFingerprint() const;
    uint64_t StatusFingerprint() const;
    inhouse::ValueLabel* AddSetting(QWidget* parent, int row, const char* caption, const char* name, const char* hint);

    progrt61class& model_;
    ConsoleFlags& flags_;
    int card_;
    int channel_;
    progrt61bitsyncclass* bitsync_;
    int detectorIndex_ = 0;
    int sourceIndex_ = 0;
    bool refreshGuard_ = false;
    uint64_t paintedSetup_ = 0;   // SetupFingerprint as last painted
    uint64_t paintedStatus_ = 0;  // StatusFingerprint as last painted
    bool applying_ = false;
    Rt61DisplayColours colours_;

    QLabel* LabelBsLabel = nullptr;
    QLabel* LabelNotLoaded = nullptr;
    QPushButton* PanelBitsyncReload = nullptr;
    QFrame* PanelSetup = nullptr;
    QFrame* PanelCheckBoxes = nullptr;
    QFrame* PanelGenStatus = nullptr;
    QFrame* PanelBsConfLevelSums = nullptr;
    QFrame* PanelBsDutyCycle = nullptr;
    QList<QLabel*> captions_;
    QList<inhouse::ValueLabel*> values_;

    inhouse::ValueLabel* LabelBitRate = nullptr;
    inhouse::ValueLabel* LabelSource = nullptr;
    inhouse::ValueLabel* LabelInputCode = nullptr;
    inhouse::ValueLabel* LabelOutputCode = nullptr;
    inhouse::ValueLabel* LabelClockPhase = nullptr;
    inhouse::ValueLabel* LabelBw = nullptr;
    inhouse::ValueLabel* LabelTapeOutputCode = nullptr;
    inhouse::ValueLabel* LabelInputImpedence = nullptr;
    inhouse::ValueLabel* LabelDetMethod = nullptr;
    QCheckBox* CheckBoxEnhAcq = nullptr;
    QCheckBox* CheckBoxNrzlDisableUnlock = nullptr;
    QCheckBox* CheckBoxNrzlDisableEsno = nullptr;
    QCheckBox* CheckBoxDisableAtTapeOut = nullptr;

    inhouse::ShapeWidget* ShapeBIT = nullptr;
    inhouse::ShapeWidget* ShapeInputQualityThreshold = nullptr;
    inhouse::ShapeWidget* ShapePllLocked = nullptr;
    inhouse::ShapeWidget* ShapeInputSignalThreshold = nullptr;
    QLabel* LabelEsno = nullptr;
    QLabel* LabelAgc = nullptr;

    inhouse::ShapeWidget* ShapeMADefinite = nullptr;
    inhouse::ShapeWidget* ShapeB1Strong = nullptr;
    inhouse::ShapeWidget* ShapeC = nullptr;
    inhouse::ShapeWidget* ShapeMBDefinite = nullptr;
    inhouse::ShapeWidget* ShapeB0Strong = nullptr;
    QLabel* LabelConfidence = nullptr;
    QLabel* LabelConfidenceLabel = nullptr;
    inhouse::ShapeWidget* ShapeDutyCycle1s = nullptr;
    inhouse::ShapeWidget* ShapeDutyCycle0s = nullptr;
    QLabel* LabelDensity = nullptr;
    QLabel* LabelDensityLabel = nullptr;

    bool menusBuilt_ = false;
    QMenu* PopupMenuLoopBw = nullptr;
    QMenu* PopupMenuInputCode = nullptr;
    QMenu* PopupMenuOutputCode = nullptr;
    QMenu* PopupMenuTapeOutputCode = nullptr;
    QMenu* PopupMenuInputImpedence = nullptr;
    QMenu* PopupMenuInputImpedenceDiff = nullptr;
};

}  // namespace rt61
