/*
 * A Qt panel that shows and edits an IRIG reader's setup for one card, in one of two fixed
 * layouts. The constructor builds the chosen layout, connects the four value labels' clicks to
 * handlers and docks the form into its host. Each click changes the shared setup or track value
 * and goes through Changed, which either marks the card not loaded in the shared model state or
 * tells the card window to reload. Time and status are cached by StatusDisplay and painted only
 * while the form is visible. Colours are applied once, and again only when ApplyColours is called.
 */
#include "irig/IrigReaderMmiForm.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/DoubleTick.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/ValueLabel.h"
#include "inhouse/WindowsColor.h"
#include "irig/IrigSetupKeys.h"

namespace {

using inhouse::ColorFromWindows;
using inhouse::ValueLabel;
namespace WindowsColors = inhouse::WindowsColors;

QString Css(const char* property, uint32_t windowsColor) {
    return QString("%1: %2;").arg(property, ColorFromWindows(windowsColor).name());
}

void PaintLabel(QLabel* label, uint32_t background, uint32_t text) {
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, ColorFromWindows(background));
    p.setColor(QPalette::WindowText, ColorFromWindows(text));
    label->setPalette(p);
}

}  // namespace

// setup and track are read and written through their pointers, so they must outlive the form.
// cardWindow may be null, in which case no notice is sent.
TIrigReaderMmiForm::TIrigReaderMmiForm(QWidget* host, IrigPanelLayout layout, int card, devapi::IrigSetup* setup,
                                       int32_t* track, irig::CardWindowNotice* cardWindow,
                                       console::CardModelState& state, int unit)
    : QWidget(host), layout_(layout), card_(card), setup_(setup), track_(track), cardWindow_(cardWindow), state_(state),
      unit_(unit) {
    setObjectName("IrigReaderMmiForm");
    setProperty("HelpContext", 7400);
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setToolTip("Right click to set up the Irig Reader");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setAutoFillBackground(true);

    // The layout builders create every label the rest of the class uses, so this must run before
    // the connects below and before Refresh.
    if (layout_ == IrigPanelLayout::Rt61)
        BuildRt61Layout();
    else
        BuildRt63Layout();

    connect(LabelCode, &ValueLabel::clicked, this, &TIrigReaderMmiForm::LabelCodeClick);
    connect(LabelSource, &ValueLabel::clicked, this, &TIrigReaderMmiForm::LabelSourceClick);
    connect(LabelFlywheel, &ValueLabel::clicked, this, &TIrigReaderMmiForm::LabelFlywheelClick);
    connect(LabelTrack, &ValueLabel::clicked, this, &TIrigReaderMmiForm::LabelTrackClick);

    if (host) {
        // Fill the host panel, as a docked form does.
        if (!host->layout()) {
            auto* fill = new QVBoxLayout(host);
            fill->setContentsMargins(0, 0, 0, 0);
        }
        host->layout()->addWidget(this);
    }
    setVisible(true);
    // Refresh fills the labels from the setup and track right away, so the form never shows empty
    // values.
    Refresh();
}

ValueLabel* TIrigReaderMmiForm::MakeValue(const char* name, const QString& hint) {
    auto* label = new ValueLabel(Panel1, name);
    label->setObjectName(name);
    label->setToolTip(hint);
    label->SetBackgroundColor(WindowsColors::kBlack);
    label->SetTextColor(WindowsColors::kYellow);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* TIrigReaderMmiForm::MakeCaption(const char* name, const QString& text) {
    auto* label = new QLabel(text, Panel1);
    label->setObjectName(name);
    // captions_ collects every caption so that Colour can repaint them all with the caption text
    // colour.
    captions_.push_back(label);
    return label;
}

void TIrigReaderMmiForm::BuildRt61Layout() {
    setFixedSize(434, 99);
    Panel1->setGeometry(0, 0, 434, 99);
    LabelIrigLabel = new QLabel("IRIG", Panel1);
    LabelIrigLabel->setObjectName("LabelIrigLabel");
    QFont bold = LabelIrigLabel->font();
    bold.setBold(true);
    LabelIrigLabel->setFont(bold);
    LabelIrigLabel->setGeometry(8, 4, 60, 16);

    const int captionX = 8, valueX = 72, valueW = 110, rowH = 17, top = 22;
    // The setup rows get a caption width of 72 - 8 - 4 = 60, a height of 15 and a step of 18. They
    // fill the left column below the heading, while time and status sit to the right.
    MakeSetupRows(top, captionX, valueX - captionX - 4, valueX, valueW, rowH - 2, rowH + 1);
    MakeCaption("LabelTimeCaption", "Time")->setGeometry(210, 40, 50, 16);
    LabelTime = new QLabel(Panel1);
    LabelTime->setObjectName("LabelTime");
    LabelTime->setGeometry(262, 40, 160, 16);
    MakeCaption("LabelStatusCaption", "Status")->setGeometry(210, 62, 50, 16);
    LabelStatus = new QLabel(Panel1);
    LabelStatus->setObjectName("LabelStatus");
    LabelStatus->setGeometry(262, 62, 160, 16);

    // Only this layout creates the Not Loaded label and the reload button, so Refresh checks the
    // label before using it.
    LabelNotLoaded = new QLabel("Not Loaded", Panel1);
    LabelNotLoaded->setObjectName("LabelNotLoaded");
    // White on a deep red: red text on the navy panel is too faint to read.
    LabelNotLoaded->setStyleSheet(Css("color", WindowsColors::kWhite) + Css("background-color", 0x0000C0));
    LabelNotLoaded->setAlignment(Qt::AlignCenter);
    LabelNotLoaded->setGeometry(262, 4, 80, 16);
    PanelIrigReload = new QPushButton("Re Load", Panel1);
    PanelIrigReload->setObjectName("PanelIrigReload");
    PanelIrigReload->setToolTip("Reload entire RT63 setup");
    PanelIrigReload->setGeometry(350, 2, 76, 22);
    connect(PanelIrigReload, &QPushButton::clicked, this, &TIrigReaderMmiForm::PanelIrigReloadClick);
}

void TIrigReaderMmiForm::BuildRt63Layout() {
    setFixedSize(212, 131);
    Panel1->setGeometry(0, 0, 212, 131);
    LabelIrigLabel = new QLabel("IRIG", Panel1);
    LabelIrigLabel->setObjectName("LabelIrigLabel");
    QFont bold = LabelIrigLabel->font();
    bold.setBold(true);
    LabelIrigLabel->setFont(bold);
    LabelIrigLabel->setAlignment(Qt::AlignHCenter);
    LabelIrigLabel->setGeometry(2, 3, 208, 16);  // inside the frame's border

    const int captionX = 6, valueX = 66, valueW = 140, rowH = 18;
    // Rows run down a single column 18 apart: time at 21, status at 39, then the four setup rows
    // at 57, 75, 93 and 111. The last row ends at 127, inside the 131-high panel.
    int y = 21;
    MakeCaption("LabelTimeCaption", "Time")->setGeometry(captionX, y, 58, 16);
    LabelTime = new QLabel(Panel1);
    LabelTime->setObjectName("LabelTime");
    LabelTime->setGeometry(valueX, y, valueW, 16);
    y += rowH;
    MakeCaption("LabelStatusCaption", "Status")->setGeometry(captionX, y, 58, 16);
    LabelStatus = new QLabel(Panel1);
    LabelStatus->setObjectName("LabelStatus");
    LabelStatus->setGeometry(valueX, y, valueW, 16);
    y += rowH;
    MakeSetupRows(y, captionX, 58, valueX, valueW, 16, rowH);
}

// The four setup rows, the same in both layouts but for their geometry.
void TIrigReaderMmiForm::MakeSetupRows(int y, int captionX, int captionW, int valueX, int valueW, int height,
                                       int step) {
    // Each row holds the address of the member to fill, so one loop creates all four value labels
    // and stores them in LabelCode, LabelSource, LabelFlywheel and LabelTrack.
    const struct {
        const char* caption;
        const char* captionName;
        ValueLabel** value;
        const char* valueName;
    } rows[] = {{"Code", "LabelCodeCaption", &LabelCode, "LabelCode"},
                {"Source", "LabelSourceCaption", &LabelSource, "LabelSource"},
                {"Flywheel", "LabelFlywheelCaption", &LabelFlywheel, "LabelFlywheel"},
                {"Track", "LabelTrackCaption", &LabelTrack, "LabelTrack"}};
    for (const auto& r : rows) {
        MakeCaption(r.captionName, r.caption)->setGeometry(captionX, y, captionW, height);
        *r.value = MakeValue(r.valueName, "Right click to set up the Irig Reader");
        (*r.value)->setGeometry(valueX, y, valueW, height);
        (*r.value)->SetCaption(r.caption);
        y += step;
    }
}

// Repaints only when the follower reports that the model state has changed since the last paint.
void TIrigReaderMmiForm::FollowModel() {
    if (follower_.NeedsPaint(state_)) Refresh();
}

void TIrigReaderMmiForm::Refresh() {
    follower_.NeedsPaint(state_);  // this paint is as new as the model
    // All four values are read from the shared setup and track each time, so a change made
    // elsewhere shows at the next Refresh.
    LabelCode->setText(QString::fromStdString(irig::FormatText(setup_->SourceFormat)));
    LabelSource->setText(setup_->SourceExternal ? "External" : "Internal RTC");
    LabelFlywheel->setText(setup_->FlywheelEnabled ? "Enabled" : "Off");
    LabelTrack->setText(QString::fromStdString(irig::TrackText(*track_)));
    // Time and status are repainted from the last values StatusDisplay received.
    StatusDisplay(lastStatus_, lastTime_);
    if (LabelNotLoaded) LabelNotLoaded->setVisible(NotLoaded());
    if (!coloured_) Colour();  // unchanged colours need no repainting
}

void TIrigReaderMmiForm::StatusDisplay(int32_t status, double secondsOfYear) {
    // Stored even when the form is hidden, so a later Refresh or show paints the latest values.
    lastStatus_ = status;
    lastTime_ = secondsOfYear;
    // The time changes at every refresh: a page not on show (another tab, or a hidden
    // card window) is not formatted and laid out ten times a second for nobody.
    if (!isVisible()) {
        statusUnpainted_ = true;
        return;
    }
    PaintStatus();
}

void TIrigReaderMmiForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Paints a status that arrived while the form was hidden.
    if (statusUnpainted_) PaintStatus();
}

void TIrigReaderMmiForm::PaintStatus() {
    statusUnpainted_ = false;
    LabelTime->setText(QString::fromStdString(FormatTimeOfYear(lastTime_)));
    LabelStatus->setText(QString::fromStdString(irig::StatusDisplayText(*setup_, lastStatus_)));
}

void TIrigReaderMmiForm::ApplyColours(uint32_t background, uint32_t valueText, uint32_t captionText) {
    background_ = background;
    valueText_ = valueText;
    captionText_ = captionText;
    Colour();
}

void TIrigReaderMmiForm::Colour() {
    // Set first so that Refresh does not apply the colours again; after this, only ApplyColours
    // repaints them.
    coloured_ = true;
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorFromWindows(background_));
    setPalette(p);
    // The frame fills its own background, so it needs the colour as well as the form.
    QPalette framePalette = Panel1->palette();
    framePalette.setColor(QPalette::Window, ColorFromWindows(background_));
    Panel1->setPalette(framePalette);
    // The heading only has to stand out from the caption labels.
    PaintLabel(LabelIrigLabel, background_, WindowsColors::kYellow);
    for (QLabel* caption : captions_) PaintLabel(caption, background_, captionText_);
    PaintLabel(LabelTime, background_, valueText_);
    PaintLabel(LabelStatus, background_, valueText_);
}

void TIrigReaderMmiForm::Changed() {
    // On the Rt61 layout a change is only marked in the shared state for this card and unit, so
    // Refresh can show the Not Loaded label; the reload button sends the setup later.
    if (layout_ == IrigPanelLayout::Rt61) {
        state_.MarkNotLoaded(card_, unit_);
        Refresh();
        return;
    }
    Refresh();
    // On the Rt63 layout the change is sent at once: the notice carries 0 in place of the card,
    // and two ticks follow.
    if (cardWindow_) cardWindow_->HandleNotice(irig::kIrigReloadNotice, 0, 0);
    SpeakerTick();
    SpeakerTick();
}

void TIrigReaderMmiForm::LabelCodeClick() {
    // Cycles the format through 0, 1, 2 and back to 0; any value outside 0..2 also restarts at 0.
    setup_->SourceFormat = (setup_->SourceFormat >= 0 && setup_->SourceFormat < 2) ? setup_->SourceFormat + 1 : 0;
    Changed();
}

void TIrigReaderMmiForm::LabelSourceClick() {
    // Stored as 0 or 1, whatever nonzero value it held before.
    setup_->SourceExternal = setup_->SourceExternal ? 0 : 1;
    Changed();
}

void TIrigReaderMmiForm::LabelFlywheelClick() {
    setup_->FlywheelEnabled = setup_->FlywheelEnabled ? 0 : 1;
    Changed();
}

// Cycles the track like the code, through 0, 1, 2 and back to 0, and resets any other value to 0.
void TIrigReaderMmiForm::LabelTrackClick() {
    *track_ = (*track_ >= 0 && *track_ < 2) ? *track_ + 1 : 0;
    Changed();
}

void TIrigReaderMmiForm::PanelIrigReloadClick() {
    // The mark clears when the card window's send is taken, not before.
    if (cardWindow_) cardWindow_->HandleNotice(irig::kIrigReloadNotice, card_, 0);
    console::DoubleTick();
    Refresh();
}
