/*
 * Installs one SA_SIGINFO handler for SIGTERM and SIGINT. It raises the closing flags, then passes
 * the signal on to the handler that was installed before, kept in Previous. Signalled is never
 * cleared, so KeepClosingAfterLogStart can raise ProgramClosing again after the log's start clears
 * it.
 */
#include "console/ClosingSignal.h"

#include <signal.h>

#include <atomic>
#include <cerrno>

#include "QelWinSpeakerUnit.h"

namespace console {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the flag is raised inside a signal handler");

struct sigaction Previous[2];  // SIGTERM, SIGINT
std::atomic<bool> Signalled{false};  // sticky: the log's start clears ProgramClosing

// Only SIGTERM and SIGINT are installed, so any other number maps to SIGINT's slot.
int Slot(int sig) { return sig == SIGTERM ? 0 : 1; }

extern "C" void OnClosingSignal(int sig, siginfo_t* info, void* context) {
    // errno is restored at the end, so the interrupted code never sees a value changed by the
    // chained handler or by sigaction.
    const int saved = errno;
    Signalled.store(true);
    ProgramClosing.store(true);
    const struct sigaction& before = Previous[Slot(sig)];
    // The earlier handler is called the way it was installed: with siginfo and context when it set
    // SA_SIGINFO, else with the signal number only.
    if (before.sa_flags & SA_SIGINFO) {
        if (before.sa_sigaction) before.sa_sigaction(sig, info, context);
    } else if (before.sa_handler == SIG_DFL) {
        // Nothing closes the window yet: the signal ends the process as it would have.
        ::sigaction(sig, &before, nullptr);
        ::raise(sig);
    } else if (before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
    }
    errno = saved;
}

}  // namespace

bool TerminationSignalled() { return Signalled.load(); }

void KeepClosingAfterLogStart() {
    if (Signalled.load()) ProgramClosing.store(true);
}

void RaiseClosingOnTerminationSignals() {
    static bool installed = false;
    if (installed) return;
    // Set before installing, so a second call cannot overwrite Previous with this very handler,
    // which would make it chain to itself.
    installed = true;
    for (int sig : {SIGTERM, SIGINT}) {
        struct sigaction sa {};
        sa.sa_sigaction = OnClosingSignal;
        sigemptyset(&sa.sa_mask);
        // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
        // EINTR.
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
        ::sigaction(sig, &sa, &Previous[Slot(sig)]);
    }
}

}  // namespace console
