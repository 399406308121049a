#pragma once
// One start-up and close path for every program of the suite. A program's main is
//
//     ProgramShell shell(argc, argv, {"Rt61P", "Rt61 Application", "Protect Rt61App"});
//     return shell.Run([] { ... return ProgramWindow{std::move(form), [f] { f->ShutDown(); }}; });
//
// and supplies only its names and its close steps.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QApplication;
class QTimer;

namespace inhouse {

struct ProgramNames {
    std::string program;          // "Rt61P": the no-display line, the desktop identity
    std::string applicationName;  // "Rt61 Application"; empty: the program name
    std::string instanceLock;     // "Protect Rt61App"; empty: any number of copies may run
    bool needsDisplay = true;     // false: --help and the like, which open no window
};

// What a program hands the shell: its main window, and the close that runs when the
// display is lost (the files and the log's end, without touching the display).
struct ProgramWindow {
    std::unique_ptr<QWidget> window;
    std::function<void()> closeWithoutDisplay;
};

inline constexpr int kRunFailExitCode = 1;
inline constexpr const char* kRunFailCaption = "RUN FAIL";
inline constexpr const char* kAlreadyRunningText = "ALREADY HAVE THE PROGRAM RUNNING.  KILL IT FIRST!";
// Followed by the guard's reason (which folders and lock files were refused, and why).
inline constexpr const char* kNoLockText = "CANNOT MAKE SURE THE PROGRAM RUNS ONLY ONCE.  ";

class ProgramShell {
public:
    // First line of main. Blocks the termination signals (SIGTERM, SIGINT, SIGHUP,
    // SIGQUIT) before any thread exists, so whichever thread they are sent to, they wait
    // for the shell's own taker; then the no-display check, the application with its
    // desktop identity, the dialogs and the single-instance guard (its "RUN FAIL" box
    // ends the process with kRunFailExitCode before anything else starts).
    ProgramShell(int& argc, char** argv, const ProgramNames& names);
    ~ProgramShell();
    ProgramShell(const ProgramShell&) = delete;
    ProgramShell& operator=(const ProgramShell&) = delete;

    // Builds the main window, shows it and runs until it has closed. A termination
    // signal closes it the way its close box does (TerminationClose); a lost display
    // runs closeWithoutDisplay and ends the process with 0. No other window's closing
    // ends the program. An exception that reaches here is shown in a box; returns 0.
    int Run(const std::function<ProgramWindow()>& build);

private:
    ProgramNames names_;
    std::unique_ptr<QApplication> app_;
};

// Whether a termination signal has come. Starting the log clears ProgramClosing, so a
// signal that came before it would be forgotten and the start-up would make its slow
// device calls all the same: call KeepClosingAfterLogStart right after the log starts.
bool TerminationRequested();
void KeepClosingAfterLogStart();

// Takes the lock `lockName` for the life of the process. When another copy holds it, or
// when no lock of this user's own can be had (never run unguarded): the "RUN FAIL" box,
// then the process ends with kRunFailExitCode; in the second case the reason also goes
// to standard error, prefixed with `program`.
void EnsureSingleInstance(const std::string& lockName, const std::string& program);

// How a termination request closes a program: Request() closes the main window the way
// its close box does. A request that comes while a modal dialog, a popup menu or any
// nested loop is open first closes the dialog as Cancel/No would, and closes the window
// only once every such loop has returned, so no click handler that opened a dialog is
// still running when the window and its model go. The shell makes one; tests make their
// own and call Request().
class TerminationClose {
public:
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

    QPointer<QWidget> window_;
    std::unique_ptr<QObject> owner_;  // owns the retry timer
    QTimer* retry_ = nullptr;
    bool requested_ = false;
};

}  // namespace inhouse
