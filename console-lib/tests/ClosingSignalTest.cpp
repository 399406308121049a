// The termination signals raise ProgramClosing in the handler and still reach what was
// installed before. Each case runs in a child: the handlers are process-wide, once.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "QelWinSpeakerUnit.h"
#include "console/ClosingSignal.h"

namespace {

// This is written from a signal handler, hence volatile sig_atomic_t, and it records the last
// signal the earlier handler received.
volatile sig_atomic_t EarlierHandlerSaw = 0;
extern "C" void EarlierHandler(int sig) { EarlierHandlerSaw = sig; }

// Exit code 7 is reached only if SIGINT and SIGTERM each raised ProgramClosing and each was passed
// on to the handler installed first. Any other outcome exits with 1.
TEST(ClosingSignalDeathTest, RaisesTheFlagThenRunsTheHandlerInstalledBefore) {
    EXPECT_EXIT(
        {
            struct sigaction sa {};
            sa.sa_handler = EarlierHandler;
            sigemptyset(&sa.sa_mask);
            ::sigaction(SIGTERM, &sa, nullptr);
            ::sigaction(SIGINT, &sa, nullptr);
            ProgramClosing = false;
            console::RaiseClosingOnTerminationSignals();
            ::raise(SIGINT);
            const bool first = ProgramClosing.load() && EarlierHandlerSaw == SIGINT;
            ProgramClosing = false;
            ::raise(SIGTERM);
            std::_Exit(first && ProgramClosing.load() && EarlierHandlerSaw == SIGTERM ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}

// TerminationSignalled stays false until a signal arrives. KeepClosingAfterLogStart must leave
// ProgramClosing clear when no signal came, and raise it again after a signal whose flag was later
// cleared.
TEST(ClosingSignalDeathTest, ASignalBeforeTheLogStartsStillCountsAfterIt) {
    EXPECT_EXIT(
        {
            struct sigaction sa {};
            sa.sa_handler = EarlierHandler;
            sigemptyset(&sa.sa_mask);
            ::sigaction(SIGTERM, &sa, nullptr);
            console::RaiseClosingOnTerminationSignals();
            const bool before = !console::TerminationSignalled();
            console::KeepClosingAfterLogStart();
            const bool untouched = !ProgramClosing.load();
            ::raise(SIGTERM);
            ProgramClosing = false;  // as starting the log does
            console::KeepClosingAfterLogStart();
            std::_Exit(before && untouched && console::TerminationSignalled() && ProgramClosing.load() ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}

// With the default action chained, the signal must still kill the child by SIGTERM, and reaching
// _Exit(0) would fail the case.
TEST(ClosingSignalDeathTest, WithNothingInstalledBeforeTheSignalStillEndsTheProcess) {
    EXPECT_EXIT(
        {
            ::signal(SIGTERM, SIG_DFL);
            console::RaiseClosingOnTerminationSignals();
            ::raise(SIGTERM);
            std::_Exit(0);  // not reached
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
