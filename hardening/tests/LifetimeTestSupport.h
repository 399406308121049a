#pragma once
// Lifetime runs of a console: the console's main form is built in a forked child started
// in a fresh start-up folder holding a copy of the simulator library, driven through its
// menus and card windows, then ended by SIGTERM.  The child leaves through exit(), so a
// leak checker linked into the test reports at the child's end; the parent checks the
// exit status, the log's end banner and that no sanitizer wrote a report.
#include <QApplication>
#include <QTabWidget>
#include <filesystem>
#include <functional>
#include <string>

namespace lifetime {

// A failed check inside the child: message on stderr, then a distinct exit status.
[[noreturn]] void ChildFail(const std::string& message);
#define LIFETIME_CHECK(cond, message)                                                                                  \
    do {                                                                                                               \
        if (!(cond)) ::lifetime::ChildFail(std::string(message) + " (" #cond ")");                                     \
    } while (0)

// Let timers, the refresh passes and queued calls run for about `ms` milliseconds.
void Pump(int ms);

// Shows every page of `pages` in turn, letting each paint.
void VisitEveryPage(QTabWidget* pages);

struct ChildResult {
    bool finished = false;  // false: still running at the time limit (then killed)
    int exitCode = -1;      // exit status, or 128 + signal
    std::string stderrText;
    std::string log;
};

struct Run {
    const char* library;       // file name of the simulator library in the bin folder
    const char* simulatorIni;  // its settings file name
    const char* iniText;
    const char* logName;
    int timeLimitSeconds;
    // Runs in the child with the start-up folder as current directory and a
    // QApplication alive; returns once the console ended its event loop.
    std::function<void(const std::filesystem::path& folder)> body;
};

ChildResult RunConsole(const Run& run);

// Sanitizer, leak or undefined-behaviour reports found in a child's stderr.
bool HasSanitizerReport(const std::string& text);

// The verdict both consoles share: the child ended in time, cleanly, without a
// sanitizer report, and its log was ended.
void ExpectCleanEnd(const ChildResult& r);

}  // namespace lifetime
