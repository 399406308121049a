/*
 * Starts the probe program through StartProcess and reads back the report it writes, to check that
 * arguments arrive unchanged, that no descriptor leaks, that idle priority applies and that
 * terminating reaps the child. Priority and signal tests run in forked children, so a lowered
 * priority, a changed user or blocked signals never stay with the test process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/Clock.h"
#include "platform/Process.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Files.h"

using namespace platform;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// The probe writes "nice=", "fds=" and each further argument in brackets to the file named by its
// first argument.
const std::string kProbe = std::string(SUITE_BIN_DIR) + "/platform_child_probe";

// Waits for the probe to finish writing; no timing assumption beyond a generous cap.
std::string WaitForReport(ChildProcess& child, const std::string& path) {
    // At most 3000 polls of 10 ms, about 30 s, ending as soon as the child stops. The report is
    // read either way.
    for (int i = 0; i < 3000 && ProcessIsRunning(child); ++i) SleepMilliseconds(10);
    return ReadFile(path);
}

}  // namespace

TEST(Process, ArgumentsArriveVerbatimWithoutAShellAndNoDescriptorLeaks) {
    TempFolder dir;
    const std::string report = dir / "report";
    // This descriptor stays open across the start, so only StartProcess closing it in the child
    // keeps "fds=" empty.
    int leaked = open((dir / "open-file").c_str(), O_CREAT | O_RDWR, 0600);  // deliberately not close-on-exec
    ASSERT_GE(leaked, 0);

    ChildProcess child;
    // args[0] becomes the probe's first argument, the report path. The rest hold what a shell
    // would change: spaces, quotes, an apostrophe, a variable, separators, a glob and an empty
    // string.
    const std::vector<std::string> args = {report, "two words", "\"quoted\"", "it's", "$HOME", "a;b|c", "*", ""};
    ASSERT_TRUE(StartProcess(kProbe, args, false, child));
    EXPECT_GT(child.pid, 0);
    const std::string text = WaitForReport(child, report);
    close(leaked);

    // Nothing after "fds=" means the probe saw no descriptor above 2 apart from its own directory
    // handle.
    EXPECT_NE(std::string::npos, text.find("fds=\n")) << text;
    // The empty argument must still arrive as its own argument and show as "[]".
    EXPECT_NE(std::string::npos, text.find("[two words]\n[\"quoted\"]\n[it's]\n[$HOME]\n[a;b|c]\n[*]\n[]\n")) << text;
    TerminateProcess(child);
    // TerminateProcess clears the holder's pid to 0.
    EXPECT_EQ(0, child.pid);
}

TEST(Process, IdleChildRunsAtLowestPriority) {
    TempFolder dir;
    ChildProcess child;
    // true requests idle priority, which the probe should report as nice 19.
    ASSERT_TRUE(StartProcess(kProbe, {dir / "report"}, true, child));
    EXPECT_NE(std::string::npos, WaitForReport(child, dir / "report").find("nice=19\n"));
    TerminateProcess(child);
}

TEST(Process, MissingProgramFailsAndLeavesHolderEmpty) {
    ChildProcess child;
    // A program that cannot be started returns false and leaves pid at 0. An empty program path
    // fails the same way.
    EXPECT_FALSE(StartProcess("/nonexistent/Logpane", {"x"}, false, child));
    EXPECT_EQ(0, child.pid);
    EXPECT_FALSE(StartProcess("", {}, false, child));
    // With nothing started, TerminateProcess returns false and the child counts as not running.
    EXPECT_FALSE(TerminateProcess(child));  // empty holder: nothing to do
    EXPECT_FALSE(ProcessIsRunning(child));
}

TEST(Process, TerminateEndsARunningChild) {
    TempFolder dir;
    ChildProcess child;
    ASSERT_TRUE(StartProcess(kProbe, {dir / "report", "--linger"}, false, child));
    // The pid is saved because TerminateProcess clears it.
    const int pid = child.pid;
    EXPECT_TRUE(ProcessIsRunning(child));
    EXPECT_TRUE(TerminateProcess(child));
    EXPECT_EQ(0, child.pid);
    // Signal 0 only tests whether the pid exists. It fails once the child has been reaped.
    EXPECT_NE(0, kill(pid, 0));  // reaped: no zombie left
}

TEST(Process, RaisingPriorityUnprivilegedIsReportedAsFailure) {
    // Run as an unprivileged user in a child so the test process keeps its priority.
    int rc = testsupport::RunInChild([] {
                 // Root may raise its priority, so as root the child first becomes uid and gid
                 // 65534. Exit 10 means the switch failed.
                 if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
                 // An unprivileged process must see High and Realtime refused, yet still be able
                 // to lower itself to Idle, nice 19.
                 if (SetProcessPriorityClass(PriorityClass::High) || SetProcessPriorityClass(PriorityClass::Realtime))
                     return 11;
                 if (!SetProcessPriorityClass(PriorityClass::Idle) || getpriority(PRIO_PROCESS, 0) != 19) return 12;
                 return 0;
             }).Status();
    EXPECT_EQ(0, rc);
}

TEST(Process, PriorityClassAppliesToEveryThread) {
    int rc = testsupport::RunInChild([] {
                 // -100 lies outside the nice range of -20 to 19, so a worker that never read a
                 // value fails the check.
                 std::atomic<int> seen{-100};
                 std::atomic<bool> go{false};
                 std::thread worker([&] {
                     while (!go) SleepMilliseconds(1);
                     // On Linux nice values belong to threads, and getpriority with 0 reads the
                     // calling thread's. 19 here shows the class reached a thread that was already
                     // running.
                     seen = getpriority(PRIO_PROCESS, 0);
                 });
                 bool ok = SetProcessPriorityClass(PriorityClass::Idle);
                 go = true;
                 worker.join();
                 return ok && seen == 19 ? 0 : 1;
             }).Status();
    EXPECT_EQ(0, rc);
    EXPECT_GT(CurrentProcessId(), 0);
}

// Blocked before the first thread starts, each termination signal sent to the process
// waits for the one taker, whichever thread the kernel would have chosen: none ends it.
TEST(Process, TerminationSignalsWaitForTheirTakerInEveryThread) {
    const testsupport::ChildEnd end = testsupport::RunInChild([] {
        // Threads inherit their creator's signal mask, so blocking before "busy" starts leaves no
        // thread where a termination signal could act by default.
        BlockTerminationSignals();
        std::atomic<bool> stop{false};
        std::thread busy([&] {
            while (!stop.load()) SleepMilliseconds(1);
        });
        int taken = 0;
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
            // Sent to the whole process from a short-lived thread, and joined before waiting, so
            // the signal is already pending when the wait starts.
            std::thread([sig] { kill(getpid(), sig); }).join();
            // Counts each wait that returns exactly the signal just sent.
            taken += WaitForTerminationSignal() == sig;
        }
        stop.store(true);
        busy.join();
        return taken == 4 ? 0 : 1;
    });
    // A death by signal would leave exited false and name the signal.
    EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
    EXPECT_EQ(0, end.code);
}
