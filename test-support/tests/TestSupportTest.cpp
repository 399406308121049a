/*
 * Checks the test-support helpers end to end: TempFolder clean-up and Keep, binary file round
 * trips, and ChildProcess runs of the probe program covering folder, arguments, environment,
 * output, signals, missing programs, destruction and forked bodies.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "testsupport/ChildProcess.h"
#include "testsupport/Files.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::ChildOptions;
using testsupport::ChildProcess;

namespace {

const fs::path kProbe = fs::path(SUITE_BIN_DIR) / "test_support_probe";

}  // namespace

TEST(TempFolder, IsRemovedWithReadOnlyContentsAndKeptOnRequest) {
    fs::path gone, kept;
    {
        testsupport::TempFolder folder("ts");
        gone = folder.Path();
        fs::create_directories(folder / "locked" / "inner");
        ASSERT_TRUE(testsupport::WriteFile(folder / "locked" / "inner" / "f", "x"));
        // Without owner write permission on these folders, their contents cannot be removed, which
        // the destructor has to overcome.
        chmod((folder / "locked" / "inner").c_str(), 0500);
        chmod((folder / "locked").c_str(), 0500);
    }
    EXPECT_FALSE(fs::exists(gone));
    {
        testsupport::TempFolder folder("ts");
        kept = folder.Path();
        folder.Keep();
    }
    EXPECT_TRUE(fs::is_directory(kept));
    // Keep left the folder on disk, so the test removes it itself.
    fs::remove_all(kept);
}

TEST(Files, WriteThenReadGivesTheBytesBackAndAMissingFileReadsEmpty) {
    testsupport::TempFolder folder;
    // A carriage return, a newline and an embedded NUL check that nothing is translated or cut at
    // a zero byte.
    const std::string bytes("a\r\n\0b", 5);
    ASSERT_TRUE(testsupport::WriteFile(folder / "f", bytes));
    EXPECT_EQ(testsupport::ReadFile(folder / "f"), bytes);
    EXPECT_EQ(testsupport::ReadFile(folder / "missing"), "");
    EXPECT_FALSE(testsupport::WriteFile(folder / "no" / "such" / "folder", "x"));
}

TEST(ChildProcess, RunsInItsFolderWithItsArgumentsAndEnvironmentAndCollectsOutput) {
    testsupport::TempFolder folder;
    ChildOptions options;
    options.program = kProbe;
    options.arguments = {"7", "two words", "$HOME;*"};  // no shell: taken literally
    options.folder = folder.Path();
    options.setEnvironment = {{"PROBE_VALUE", "x=y"}};
    options.unsetEnvironment = {"HOME"};
    ChildProcess child;
    ASSERT_TRUE(child.Start(options)) << child.Error();
    const auto end = child.Wait(30s);
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->exited);
    // The probe exits with atoi of its first argument, here 7.
    EXPECT_EQ(end->Status(), 7);
    // The path is canonical because the child's getcwd reports the resolved path, which differs
    // when the temporary folder lies behind a symlink.
    EXPECT_EQ(child.Stdout(), "cwd=" + fs::canonical(folder.Path()).string() +
                                  "\narg=7\narg=two words\narg=$HOME;*\nPROBE_VALUE=x=y\nHOME=(unset)\n");
    EXPECT_EQ(child.Stderr(), "to stderr\n");
}

TEST(ChildProcess, ASignalEndsItAndTheWaitTimesOutBefore) {
    ChildOptions options;
    options.program = kProbe;
    options.arguments = {"wait"};
    // An ignored signal in the test must not make the child deaf to it.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    // SIGTERM is ignored only around Start, so the child must get the default action from the
    // spawn attributes.
    sigaction(SIGTERM, &ignore, &previous);
    ChildProcess child;
    const bool started = child.Start(options);
    sigaction(SIGTERM, &previous, nullptr);
    ASSERT_TRUE(started) << child.Error();
    // The probe pauses, so a 200 ms wait runs out.
    EXPECT_FALSE(child.Wait(200ms));
    EXPECT_TRUE(child.Running());
    ASSERT_TRUE(child.Signal(SIGTERM));
    const auto end = child.Wait(30s);
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->exited);
    EXPECT_EQ(end->signal, SIGTERM);
    // Status reports a signal death as 128 plus the signal number.
    EXPECT_EQ(end->Status(), 128 + SIGTERM);
    EXPECT_FALSE(child.Running());
    EXPECT_FALSE(child.Signal(SIGTERM));  // reaped: the pid may belong to someone else now
}

TEST(ChildProcess, AMissingProgramIsReportedAndARunningChildIsKilledAtTheEnd) {
    ChildProcess missing;
    ChildOptions options;
    options.program = "/nonexistent/program";
    EXPECT_FALSE(missing.Start(options));
    // The error text names the program that could not start.
    EXPECT_NE(missing.Error().find("/nonexistent/program"), std::string::npos);

    int pid = 0;
    {
        ChildProcess child;
        options.program = kProbe;
        options.arguments = {"wait"};
        ASSERT_TRUE(child.Start(options));
        pid = child.Pid();
    }
    EXPECT_NE(::kill(pid, 0), 0);  // killed and reaped, not left as a zombie
}

TEST(ChildProcess, AForkedBodyEndsWithItsResultAndABlockedOneIsKilledAtTheLimit) {
    EXPECT_EQ(testsupport::RunInChild([] { return 7; }).Status(), 7);
    // A throwing body ends with code 1.
    EXPECT_EQ(testsupport::RunInChild([]() -> int { throw 1; }).Status(), 1);
    // The body never returns, so the 100 ms limit in RunInChild kills it with SIGKILL.
    const auto blocked = testsupport::RunInChild(
        [] {
            for (;;) pause();
            return 0;
        },
        100ms);
    EXPECT_FALSE(blocked.exited);
    EXPECT_EQ(blocked.signal, SIGKILL);

    ChildProcess child;
    ASSERT_TRUE(child.Fork([] {
        pause();
        return 0;
    }));
    EXPECT_TRUE(child.Running());
    // Signal also works on a forked child, which has no output files.
    EXPECT_TRUE(child.Signal(SIGTERM));
    const auto end = child.Wait(10s);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->signal, SIGTERM);
}
