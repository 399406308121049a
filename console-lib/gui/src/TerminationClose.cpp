#include "console/TerminationClose.h"

#include <QApplication>
#include <QCloseEvent>
#include <QThread>
#include <QTimer>

#include "QtDialogsService.h"
#include "SignalClose.h"

namespace console {

namespace {

// Never shown: CloseOnTerminationSignals closes it, and its close becomes a request.
class Relay : public QWidget {
public:
    explicit Relay(TerminationClose& policy) : policy_(policy) { setObjectName("TerminationRelay"); }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        policy_.Request();
    }

private:
    TerminationClose& policy_;
};

// A dialog's exec(), a popup menu's exec() or any other loop inside the program's main
// one: the code that started it runs on once it returns. Before the main loop runs (a
// box during start-up) only the dialog count tells.
bool InsideNestedLoop() {
    return RunningDialogs() > 0 || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
           QThread::currentThread()->loopLevel() > 1;
}

// A message box closes with its escape button (No, Cancel, or its only button), any
// other dialog rejects; a popup menu closes without a choice.
void CloseTopDialog() {
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    else if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
}

constexpr int kRetryMilliseconds = 20;

}  // namespace

TerminationClose::TerminationClose(QWidget* mainWindow) : window_(mainWindow), relay_(new Relay(*this)) {
    retry_ = new QTimer(relay_.get());
    retry_->setInterval(kRetryMilliseconds);
    QObject::connect(retry_, &QTimer::timeout, relay_.get(), [this] { CloseWhenOutOfDialogs(); });
    CloseOnTerminationSignals(relay_.get());
}

TerminationClose::~TerminationClose() = default;

bool TerminationClose::Waiting() const { return retry_->isActive(); }

void TerminationClose::Request() {
    requested_ = true;
    CloseWhenOutOfDialogs();
}

void TerminationClose::CloseWhenOutOfDialogs() {
    if (InsideNestedLoop()) {
        // Also a box opened by the code that ran on after the first one closed.
        CloseTopDialog();
        if (!retry_->isActive()) retry_->start();
        return;
    }
    retry_->stop();
    CloseNow();
}

void TerminationClose::CloseNow() {
    if (window_) window_->close();
}

}  // namespace console
