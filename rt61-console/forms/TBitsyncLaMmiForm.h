#pragma once
// Link-analysis (bit-error-rate test) panel of one channel: test settings kept in the
// channel's setup record, and the error count, bit error rate and correlator LED.
#include <QWidget>
#include <cstdint>

#include "console/CardModelState.h"
#include "irig/CardWindowNotice.h"
#include "rt61/Rt61DisplayColours.h"

class QFrame;
class QLabel;
class QPushButton;
namespace inhouse {
class ShapeWidget;
class ValueLabel;
}  // namespace inhouse
class progrt61bitsyncclass;
class progrt61class;
namespace devapi {
struct Rt61BitsyncSetup;
}

namespace rt61 {

class TBitsyncLaMmiForm : public QWidget {
    Q_OBJECT
public:
    TBitsyncLaMmiForm(QWidget* host, irig::CardWindowNotice* cardWindow, progrt61class& model, int channel, int card,
                      const Rt61DisplayColours& colours = {});  // built in them

    void Refresh();
    // The 0.1 s pass: Refresh when what the panel shows has changed since its last paint.
    void PeriodicRefresh();
    // Repaints when the card model changed since the last paint.
    void FollowModel();
    void ApplyColours(const Rt61DisplayColours& colours);
    bool NotLoaded() const;

    void LabelBertModeClick();
    void LabelPrnPatternClick();
    void LabelUserPatternClick();
    void LabelUserPatternLengthClick();
    void LabelForcedErrorClick();
    void PanelBitsyncReloadClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Build();
    void Changed();
    uint64_t Fingerprint() const;

    irig::CardWindowNotice* cardWindow_;
    progrt61class& model_;
    console::RevisionFollower follower_;
    int card_;
    int channel_;
    progrt61bitsyncclass* bitsync_;
    devapi::Rt61BitsyncSetup* setup_;
    Rt61DisplayColours colours_;
    uint64_t painted_ = 0;  // PaintFingerprint of the last Refresh

    QFrame* PanelLinkAnalysis = nullptr;
    QFrame* PanelLeds = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* LabelNotLoaded = nullptr;
    QPushButton* PanelBitsyncReload = nullptr;
    inhouse::ValueLabel* LabelBertMode = nullptr;
    inhouse::ValueLabel* LabelPrnPattern = nullptr;
    inhouse::ValueLabel* LabelUserPattern = nullptr;
    inhouse::ValueLabel* LabelUserPatternLength = nullptr;
    inhouse::ValueLabel* LabelForcedError = nullptr;
    inhouse::ValueLabel* LabelErrorCount = nullptr;
    inhouse::ValueLabel* LabelBer = nullptr;
    inhouse::ShapeWidget* ShapePrnPatternLocked = nullptr;
    QList<QLabel*> captions_;
    QList<inhouse::ValueLabel*> values_;
    QList<QWidget*> testRows_;  // hidden while the test is off
};

}  // namespace rt61
