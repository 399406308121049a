/*
 * Turns SIGTERM and SIGINT into a close of one window on the GUI thread. The handler writes one
 * byte into one end of a socket pair, and a QSocketNotifier on the other end reads it in the event
 * loop and closes the current target.
 */
#include "SignalClose.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] is written by the handler and [1] is read by the notifier. Both are -1 until the pair
// exists, which also marks setup as done.
int SignalFds[2] = {-1, -1};

// Does only write and errno save/restore, both usable inside a signal handler.
extern "C" void OnTerminationSignal(int sig) {
    const int saved = errno;  // write() may change it under the interrupted code
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] ssize_t n = ::write(SignalFds[0], &byte, 1);
    errno = saved;
}

// A QPointer becomes null when its window is destroyed, so a later signal closes nothing.
QPointer<QWidget>& Target() {
    static QPointer<QWidget> target;
    return target;
}

}  // namespace

void CloseOnTerminationSignals(QWidget* window) {
    Target() = window;
    // The target is set before this check, so a second call only redirects the close. If
    // socketpair fails, the fds stay -1, no handler is installed, and the next call tries again.
    if (SignalFds[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalFds) != 0) return;
    ::fcntl(SignalFds[0], F_SETFL, O_NONBLOCK);  // a flood of signals must never block the handler

    auto* notifier = new QSocketNotifier(SignalFds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buf[16];
        // Reads up to 16 queued bytes at once, so a burst of signals can give a single close.
        [[maybe_unused]] ssize_t n = ::read(SignalFds[1], buf, sizeof buf);
        if (QWidget* target = Target()) target->close();
    });

    struct sigaction sa {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls that the signal interrupts on the GUI thread resume.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}
