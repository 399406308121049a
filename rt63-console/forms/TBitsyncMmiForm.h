#pragma once
// The bitsync panel of a card window's "Setup" tab: bit rate, input source and code,
// loop bandwidth, filter method, tape output code, quick react and the 90° clock.  It
// edits the card's setup in the card model and tells the card window (notice 720).
#include <QWidget>
#include <cstdint>

#include "irig/CardWindowNotice.h"
#include "rt63/progrt63class.h"

class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
namespace inhouse {
class ValueLabel;
}  // namespace inhouse

namespace rt63 {

class TBitsyncMmiForm : public QWidget {
    Q_OBJECT
public:
    TBitsyncMmiForm(QWidget* host, int card, rt63::progrt63class& model, bool altLoopBandwidthMode,
                    irig::CardWindowNotice* cardWindow);

    void Redraw();
    void ApplyColours(uint32_t background, uint32_t captionText);
    uint32_t HeadingColour() const { return headingColour_; }

    void LabelBitrateClick();
    void LabelFilterMethodClick();
    void LabelQuickReactClick();
    void CheckBox90DegClkOutClick();
    // Pick handlers; they act only when the sender is a menu entry.
    void SubMenuInputSourceClick(QObject* sender);
    void SubMenuInputCodeClick(QObject* sender);
    void SubMenuLoopBandwidthClick(QObject* sender);
    void SubMenuOutputCodeClick(QObject* sender);

    QMenu* PopupMenuInputSource = nullptr;
    QMenu* PopupMenuInputCode = nullptr;
    QMenu* PopupMenuLoopBandwidth = nullptr;
    QMenu* PopupMenuOutputCode = nullptr;

private:
    void FormCreate();
    void Notify();
    void NotifyIfChanged(const rt63::Rt63BitsyncSetup& before);
    void ApplyLoopBandwidthLimit();
    void Edit(const std::function<void(rt63::Rt63BitsyncSetup&)>& edit) { model_.EditSetup(card_, edit); }
    inhouse::ValueLabel* MakeValue(const char* name, int row);
    QLabel* MakeCaption(const char* name, const QString& text, int row);

    int card_;
    rt63::progrt63class& model_;
    bool altMode_;
    irig::CardWindowNotice* cardWindow_;
    uint32_t headingColour_ = 16777231;

    QFrame* Panel1 = nullptr;
    QLabel* LabelIBitsyncLabel = nullptr;
    QList<QLabel*> captions_;
    inhouse::ValueLabel* LabelBitrate = nullptr;
    inhouse::ValueLabel* LabelSource = nullptr;
    inhouse::ValueLabel* LabelInputCode = nullptr;
    inhouse::ValueLabel* LabelBw = nullptr;
    inhouse::ValueLabel* LabelFilterMethod = nullptr;
    inhouse::ValueLabel* LabelOutputCode = nullptr;
    inhouse::ValueLabel* LabelQuickReact = nullptr;
    QLabel* StaticTextOutputCode = nullptr;
    QCheckBox* CheckBox90DegClkOut = nullptr;
};

}  // namespace rt63
