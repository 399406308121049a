#pragma once
// The one place that decides how SIGTERM and SIGINT close a console: the handlers come
// from CloseOnTerminationSignals; each signal lands in Request(), which closes the main
// window the way its close box does. A request that comes while a modal dialog, a popup
// menu or any nested loop is open first closes the dialog as Cancel/No would, and closes
// the window only once every such loop has returned, so no click handler that opened a
// dialog is still running when the window and its model go.
#include <QPointer>
#include <QWidget>
#include <memory>

class QTimer;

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
    // True while a request waits for dialogs and nested loops to end.
    bool Waiting() const;

private:
    void CloseWhenOutOfDialogs();
    void CloseNow();

    QPointer<QWidget> window_;
    std::unique_ptr<QWidget> relay_;  // the widget the signal handlers close
    QTimer* retry_ = nullptr;         // owned by relay_
    bool requested_ = false;
};

}  // namespace console
