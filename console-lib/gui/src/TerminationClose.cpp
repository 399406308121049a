#include "console/TerminationClose.h"

#include <QCloseEvent>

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

}  // namespace

TerminationClose::TerminationClose(QWidget* mainWindow) : window_(mainWindow), relay_(new Relay(*this)) {
    CloseOnTerminationSignals(relay_.get());
}

TerminationClose::~TerminationClose() = default;

void TerminationClose::Request() {
    requested_ = true;
    CloseNow();
}

void TerminationClose::CloseNow() {
    if (window_) window_->close();
}

}  // namespace console
