#include "console/WriteAsYouGo.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace console {

namespace {
WriteAsYouGo* current = nullptr;  // GUI thread only
}  // namespace

WriteAsYouGo::WriteAsYouGo(std::function<ConsoleFiles()> snapshot)
    : snapshot_(std::move(snapshot)), writer_(snapshot_()) {
    setObjectName("WriteAsYouGo");
    timer_.setObjectName("WriteAsYouGoTimer");
    timer_.setSingleShot(true);
    timer_.setInterval(kDelayMs);
    connect(&timer_, &QTimer::timeout, this, &WriteAsYouGo::WriteNow);
    // Every operator change comes through input to one of the console's windows, or moves,
    // shows or hides a window; a hook in each panel would miss the next panel added.
    if (qApp) qApp->installEventFilter(this);
    current = this;
}

WriteAsYouGo::~WriteAsYouGo() { Stop(); }

void WriteAsYouGo::Note() {
    if (current) current->Changed();
}

void WriteAsYouGo::Changed() {
    // Not restarted by later changes: a steady stream of them is still written every second.
    if (!stopped_ && !timer_.isActive()) timer_.start();
}

void WriteAsYouGo::WriteNow() {
    if (!stopped_) writer_.Submit(snapshot_());
}

void WriteAsYouGo::Stop() {
    if (stopped_) return;
    stopped_ = true;
    timer_.stop();
    if (qApp) qApp->removeEventFilter(this);
    if (current == this) current = nullptr;
    writer_.Stop();
}

bool WriteAsYouGo::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease: Changed(); break;
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Close:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) Changed();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace console
