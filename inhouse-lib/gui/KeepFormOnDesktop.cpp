#include "inhouse/KeepFormOnDesktop.h"

#include <QApplication>
#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "inhouse/QelWinSpeakerUnit.h"

namespace {

QMargins FrameMargins(const QWidget* form) {
    auto margins = [](const QWidget* w) {
        const QRect f = w->frameGeometry(), c = w->geometry();
        return QMargins(c.left() - f.left(), c.top() - f.top(), f.right() - c.right(), f.bottom() - c.bottom());
    };
    if (form->isVisible() && margins(form) != QMargins()) return margins(form);
    // The window manager frames every window of the program alike.
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != form && w->isVisible() && w->isWindow() && margins(w) != QMargins()) return margins(w);
    // Nothing framed yet: a title bar and thin borders.
    const int title = form->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4;
    return QMargins(4, title, 4, 4);
}

// A window placed while shown but not yet framed: Qt cannot tell the window manager
// whether the place is the frame's or the client's, and the requests can cross the
// framing (the title bar then lands above the place). Once the frame is known, the
// keeper puts the frame where it was asked to be, then goes.
class FramePlaceKeeper : public QObject {
public:
    static void Keep(QWidget* form, QPoint at) {
        FramePlaceKeeper* keeper = Of(form);
        if (!keeper) keeper = new FramePlaceKeeper(form);
        keeper->at_ = at;
    }
    static void Forget(QWidget* form) {
        if (FramePlaceKeeper* keeper = Of(form)) keeper->Done();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] { Check(); });
        return false;
    }

private:
    static constexpr const char* kName = "FramePlaceKeeper";
    // Found by name: without its own meta-object findChild<> would take any child.
    static FramePlaceKeeper* Of(QWidget* form) {
        return dynamic_cast<FramePlaceKeeper*>(form->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
    }
    explicit FramePlaceKeeper(QWidget* form) : QObject(form), form_(form) {
        setObjectName(kName);
        form->installEventFilter(this);
        // A frame that never comes (no window manager) ends the watch too.
        for (int ms : {50, 200, 600, 1500}) QTimer::singleShot(ms, this, [this] { Check(); });
        QTimer::singleShot(2000, this, [this] { Done(); });
    }
    void Check() {
        if (done_ || !form_->isVisible() || form_->frameGeometry() == form_->geometry()) return;
        if (form_->pos() != at_) form_->move(at_);  // framed: Qt now places the frame
        Done();
    }
    void Done() {
        if (done_) return;
        done_ = true;
        setObjectName(QString());  // a later placement starts a keeper of its own
        form_->removeEventFilter(this);
        deleteLater();
    }
    QWidget* form_;
    QPoint at_;
    bool done_ = false;
};

// Shifts [start, start + length) into [low, high]; the start wins when it cannot fit.
int Inside(int start, int length, int low, int high) {
    if (start + length - 1 > high) start = high - length + 1;
    return start < low ? low : start;
}

}  // namespace

namespace inhouse {

void MoveFrameTo(QWidget* form, QPoint at) {
    if (!form) return;
    const bool framed = form->isVisible() && form->frameGeometry() != form->geometry();
    // Before the window exists Qt keeps `at` as the frame's place, and once it is framed
    // it knows the margins; in between it would take `at` for the client's place and the
    // window manager would put the title bar above it.
    form->move(at);
    if (!framed && form->testAttribute(Qt::WA_WState_Created))
        if (QWindow* window = form->windowHandle()) {
            // The native window takes the form's size first: a window whose geometry
            // differs from its form's when it is shown gets the form's as a client place.
            window->setGeometry(form->geometry());
            window->setFramePosition(at);
            if (form->isVisible()) FramePlaceKeeper::Keep(form, at);
            return;
        }
    FramePlaceKeeper::Forget(form);
}

void PlaceFormOnDesktop(QWidget* form, QPoint at) {
    MoveFrameTo(form, at);
    KeepFormOnDesktop(nullptr, form);
}

}  // namespace inhouse

void KeepFormOnDesktop(QScreen* screen, QWidget* form) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen || !form) return;
    // The whole desktop, all monitors together.
    const QRect desktop = screen->virtualGeometry();
    ScreenSize.width = desktop.width();
    ScreenSize.height = desktop.height();
    QPoint at = form->pos();
    if (at.x() > ScreenSize.width - 10) at.setX(50);
    if (at.y() > ScreenSize.height - 10) at.setY(50);

    const QMargins m = FrameMargins(form);
    const QSize frame = form->size().grownBy(m);
    QScreen* on = QGuiApplication::screenAt(QRect(at, frame).center());
    if (!on) on = screen;
    const QRect room = on->availableGeometry();
    at.setX(Inside(at.x(), frame.width(), room.left(), room.right()));
    at.setY(Inside(at.y(), frame.height(), room.top(), room.bottom()));
    if (at != form->pos()) inhouse::MoveFrameTo(form, at);
}
