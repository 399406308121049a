#pragma once
// The "Link Analysis" tab of an Rt63 card window: signal-quality values, the bit-error-
// rate test settings and values, and LED rows for the bitsync state, built-in test,
// communications, PCM generator and power monitor.  It edits the BERT functions and
// output-disable options in the card's setup and tells the card window (notice 710).
#include <QWidget>
#include <cstdint>

#include "irig/CardWindowNotice.h"
#include "rt63/progrt63class.h"

class QCheckBox;
class QFrame;
class QLabel;
namespace inhouse {
class ShapeWidget;
class ValueLabel;
}  // namespace inhouse

namespace rt63 {

class TBitsyncLaMmiForm : public QWidget {
    Q_OBJECT
public:
    TBitsyncLaMmiForm(QWidget* host, int card, rt63::progrt63class& model, irig::CardWindowNotice* cardWindow);

    void RefreshControls();
    void RefreshValues();
    void RefreshTopLeds(int32_t lockStatus);
    void RefreshBitRows();
    void ApplyColours(uint32_t background, uint32_t valueText, uint32_t captionText);

    void LabelBertModeClick();
    void LabelPatternSourceClick();
    void LabelPatternBitClick();
    void LabelForcedErrorClick();
    void CheckBoxNrzlDisableUnlockClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Notify();
    inhouse::ShapeWidget* Led(QWidget* parent, const char* name, const QString& hint, int x, int y);
    QLabel* Caption(QWidget* parent, const char* name, const QString& text, QRect geometry);
    QLabel* Value(QWidget* parent, const char* name, QRect geometry);
    inhouse::ValueLabel* Clickable(QWidget* parent, const char* name, QRect geometry);
    QCheckBox* Box(QWidget* parent, const char* name, const QString& text, int y);

    int card_;
    rt63::progrt63class& model_;
    irig::CardWindowNotice* cardWindow_;
    bool checkGuard_ = false;
    // What the value labels last showed: the status is re-read four times a second but
    // changes only with a poll, so unchanged readings skip the formatting.
    bool shownValid_ = false;
    bool shownBer_ = false;
    rt63::Rt63BitsyncStatus shown_{};

    QList<QLabel*> captions_;
    QList<QLabel*> values_;
    QList<QCheckBox*> boxes_;
    QFrame* PanelLeds = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QFrame* Panel3 = nullptr;
    QFrame* PanelDisables = nullptr;
    inhouse::ShapeWidget *ShapeLinkAnalBitStatus, *ShapeInputSignalThreshold, *ShapePllLocked,
        *ShapeInputQualityThreshold, *ShapePrnPatternLocked, *ShapePrnPatternSyncLost, *ShapeErrorCountOverflow;
    inhouse::ShapeWidget *ShapeBit0, *ShapeBit7, *ShapeBit5, *ShapeBit4, *ShapeBit3, *ShapeBit1;
    inhouse::ShapeWidget *ShapeSintf4, *ShapeSintf3, *ShapeSintf2, *ShapeSintf1;
    inhouse::ShapeWidget *ShapeGen6, *ShapeGen4, *ShapeGen3, *ShapeGen2, *ShapeGen1;
    inhouse::ShapeWidget *ShapePw5, *ShapePw4, *ShapePw3, *ShapePw2, *ShapePw1, *ShapePw0;
    QLabel *LabelBertModeLabel, *LabelPatternSourceLabel, *LabelPrnPattern, *LabelFErrorLabel, *LabelErrorCountLabel,
        *LabelBerLabel;
    inhouse::ValueLabel *LabelBertMode, *LabelPatternSource, *LabelPatternBit, *LabelForcedError;
    QLabel *LabelErrorCount, *LabelBer, *LabelSwVersionStatus;
    QLabel *LabelBitRate, *LabelClockCount, *LabelOffsetFreq, *LabelSignalVoltage, *LabelEsNo;
    QCheckBox *CheckBoxNrzlDisableUnlock, *CheckBoxNrzlDisableEsno, *CheckBoxPcmDisableUnlock, *CheckBoxPcmDisableEsno,
        *CheckBoxEnableAutoTest;
};

}  // namespace rt63
