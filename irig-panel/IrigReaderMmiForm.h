#pragma once
// The IRIG reader panel: time-code format, source, flywheel and track of one card's
// reader, with the decoded time and status. It edits the card's setup record in place
// (the record outlives the panel) and asks its card window to send it. What it shows,
// "Not Loaded" included, is painted from the card model and follows its revision.
#include <QWidget>
#include <cstdint>

#include "console/CardModelState.h"
#include "deviceapi/IrigSetup.h"
#include "irig/CardWindowNotice.h"

class QFrame;
class QLabel;
class QPushButton;
namespace inhouse {
class ValueLabel;
}  // namespace inhouse

enum class IrigPanelLayout {
    Rt61,  // 434 x 99; changes are marked "Not Loaded" until "Re Load"
    Rt63,  // 212 x 131; every change is sent at once
};

class TIrigReaderMmiForm : public QWidget {
    Q_OBJECT
public:
    // Docks into `host` and fills it. `setup`, `track` and `state` belong to the card
    // model; `unit` is the reader's "Not Loaded" unit in `state`.
    TIrigReaderMmiForm(QWidget* host, IrigPanelLayout layout, int card, devapi::IrigSetup* setup, int32_t* track,
                       irig::CardWindowNotice* cardWindow, console::CardModelState& state, int unit);

    void Refresh();
    // Repaints when the card model changed since the last paint, whoever changed it.
    void FollowModel();
    // Called with every IRIG refresh of the card window: stores them and shows them, at
    // once when the panel's page is on show, else as soon as it is shown.
    void StatusDisplay(int32_t status, double secondsOfYear);
    // Panel background, value text and caption text colours (Windows colour values).
    void ApplyColours(uint32_t background, uint32_t valueText, uint32_t captionText);

    bool NotLoaded() const { return state_.NotLoaded(card_, unit_); }
    int32_t LastStatus() const { return lastStatus_; }
    double LastTime() const { return lastTime_; }
    IrigPanelLayout Layout() const { return layout_; }

    // Click handlers (public so a card window or a test may drive them like the labels).
    void LabelCodeClick();
    void LabelSourceClick();
    void LabelFlywheelClick();
    void LabelTrackClick();
    void PanelIrigReloadClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PaintStatus();
    void BuildRt61Layout();
    void BuildRt63Layout();
    inhouse::ValueLabel* MakeValue(const char* name, const QString& hint);
    QLabel* MakeCaption(const char* name, const QString& text);
    void MakeSetupRows(int y, int captionX, int captionW, int valueX, int valueW, int height, int step);
    void Changed();
    void Colour();

    IrigPanelLayout layout_;
    int card_;
    devapi::IrigSetup* setup_;
    int32_t* track_;
    irig::CardWindowNotice* cardWindow_;
    console::CardModelState& state_;
    int unit_;
    console::RevisionFollower follower_;
    int32_t lastStatus_ = 0;
    double lastTime_ = 0;
    bool statusUnpainted_ = false;  // stored while the panel's page was not on show
    bool coloured_ = false;
    uint32_t background_ = 6697729, valueText_ = 65535, captionText_ = 16777215;

    QFrame* Panel1 = nullptr;
    QLabel* LabelIrigLabel = nullptr;
    QList<QLabel*> captions_;
    inhouse::ValueLabel* LabelCode = nullptr;
    inhouse::ValueLabel* LabelSource = nullptr;
    inhouse::ValueLabel* LabelFlywheel = nullptr;
    inhouse::ValueLabel* LabelTrack = nullptr;
    QLabel* LabelTime = nullptr;
    QLabel* LabelStatus = nullptr;
    QLabel* LabelNotLoaded = nullptr;
    QPushButton* PanelIrigReload = nullptr;
};
