#pragma once
// The one place that decides how SIGTERM and SIGINT close a console: the handlers come
// from CloseOnTerminationSignals; each signal lands in Request(), which closes the main
// window the way its close box does. Request() is where a close can be held back until a
// modal dialog's loop has returned.
#include <QPointer>
#include <QWidget>
#include <memory>

namespace console {

class TerminationClose {
public:
    // Installs the handlers (once per process); `mainWindow` is closed on a signal.
    explicit TerminationClose(QWidget* mainWindow);
    ~TerminationClose();
    TerminationClose(const TerminationClose&) = delete;
    TerminationClose& operator=(const TerminationClose&) = delete;

    void Request();
    bool Requested() const { return requested_; }

private:
    void CloseNow();

    QPointer<QWidget> window_;
    std::unique_ptr<QWidget> relay_;  // the widget the signal handlers close
    bool requested_ = false;
};

}  // namespace console
