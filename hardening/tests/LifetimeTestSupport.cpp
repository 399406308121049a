/*
 * Runs one console in a forked child and judges how it ended. RunConsole prepares a temporary
 * start-up folder holding the simulator library and its settings file, forks, and waits up to the
 * time limit. ChildMain sends stderr to a file in that folder, builds an offscreen QApplication
 * and runs the body there. Failed checks in the body end the child through ChildFail with status
 * 97. The parent then reads the child's stderr and log, which ExpectCleanEnd and
 * HasSanitizerReport inspect.
 */
#include "LifetimeTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "testsupport/ChildProcess.h"
#include "testsupport/Files.h"

namespace lifetime {
namespace fs = std::filesystem;

namespace {

constexpr int kCheckFailedStatus = 97;

using testsupport::ReadFile;

[[noreturn]] void ChildMain(const Run& run, const fs::path& folder) {
    const int err = open((folder / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Any failure here exits with the check-failed status but prints no message, since stderr may
    // not be redirected yet.
    if (err < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0) _exit(kCheckFailedStatus);
    close(err);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    unsetenv("SUITE_AUTO_DIALOGS");
    {
        // These are static because QApplication keeps using argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "lifetime";
        static char* argv[] = {name, nullptr};
        // The inner scope destroys the application before exit, so its teardown is done before the
        // exit handlers run.
        QApplication app(argc, argv);
        run.body(folder);
    }
    std::fflush(nullptr);
    // exit(), not _exit(): the leak checker runs from the exit handlers.
    std::exit(0);
}

}  // namespace

void ChildFail(const std::string& message) {
    std::fprintf(stderr, "LIFETIME CHECK FAILED: %s\n", message.c_str());
    std::fflush(stderr);
    _exit(kCheckFailedStatus);
}

void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        // Each pass handles events for at most 10 ms and then sleeps 2 ms. So Pump(0) handles
        // nothing, and a pump can run up to about 12 ms past `ms`.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

void VisitEveryPage(QTabWidget* pages) {
    LIFETIME_CHECK(pages != nullptr, "card window without pages");
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        Pump(5);
    }
    pages->setCurrentIndex(0);
}

ChildResult RunConsole(const Run& run) {
    ChildResult result;
    const testsupport::TempFolder temp("lifetime");
    const fs::path folder = temp.Path();
    fs::create_directories(folder / "SYSTEM" / "ERLOGS");
    fs::create_directories(folder / "run");
    fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(fs::path(SUITE_BIN_DIR) / run.library, folder / run.library);
    testsupport::WriteFile(folder / run.simulatorIni, run.iniText);

    // Flushed first so that output still buffered in the parent is not written a second time by
    // the child.
    std::fflush(nullptr);
    testsupport::ChildProcess child;
    if (child.Fork([&]() -> int { ChildMain(run, folder); })) {
        // An empty result means the time limit passed. The child is then killed, finished stays
        // false and exitCode stays -1.
        if (const auto end = child.Wait(std::chrono::seconds(run.timeLimitSeconds))) {
            result.finished = true;
            result.exitCode = end->Status();
        } else {
            child.Kill();
        }
    }
    result.stderrText = ReadFile(folder / "stderr.txt");
    result.log = ReadFile(folder / "SYSTEM" / "ERLOGS" / run.logName);
    // The log is looked for in SYSTEM/ERLOGS first, then in the start-up folder itself.
    if (result.log.empty()) result.log = ReadFile(folder / run.logName);
    return result;
}

bool HasSanitizerReport(const std::string& text) {
    for (const char* marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                               "runtime error:", "WARNING: ThreadSanitizer", "LIFETIME CHECK FAILED"})
        if (text.find(marker) != std::string::npos) return true;
    return false;
}

void ExpectCleanEnd(const ChildResult& r) {
    // ASSERT ends the verdict here, because an unfinished child has no exit code or log worth
    // checking.
    ASSERT_TRUE(r.finished) << "console still running at the time limit\n" << r.stderrText;
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_FALSE(HasSanitizerReport(r.stderrText)) << r.stderrText;
    EXPECT_NE(r.log.find("PROGRAM END"), std::string::npos) << r.log;
}

}  // namespace lifetime
