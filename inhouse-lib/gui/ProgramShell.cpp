#include "inhouse/ProgramShell.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include "inhouse/DesktopSession.h"
#include "inhouse/DialogsService.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/QtDialogsService.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"

namespace inhouse {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free);

std::atomic<bool> Requested{false};  // sticky: the log's start clears ProgramClosing

// What the signal taker may reach on the GUI thread: set while Run() runs.
std::mutex ShellGuard;
QCoreApplication* ShellApp = nullptr;
TerminationClose* ShellClose = nullptr;
std::function<void()> CloseWithoutDisplay;  // GUI thread only

// A dialog's exec(), a popup menu's exec() or any other loop inside the program's main
// one: the code that started it runs on once it returns. Before the main loop runs (a
// box during start-up) only the dialog count tells.
bool InsideNestedLoop() {
    return RunningDialogs() > 0 || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
           QThread::currentThread()->loopLevel() > 1;
}

// A message box closes with its escape button (No, Cancel, or its only button), any
// other dialog rejects; a popup menu closes without a choice.
void CloseTopDialog() {
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    else if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
}

// On the GUI thread, for each signal taken.
void DeliverRequest() {
    if (ShellClose)
        ShellClose->Request();
    else
        CloseTopDialog();  // a box before the main window exists; Run() asks again after it
}

// A plain thread takes the signals (they are blocked everywhere), so what it does after
// needs no async-signal safety: raise the flag for the device wrappers and threads at
// once, then hand the close to the GUI thread.
void TakeTerminationSignals() {
    for (;;) {
        platform::WaitForTerminationSignal();
        Requested.store(true);
        ProgramClosing.store(true);
        std::lock_guard lock(ShellGuard);
        if (ShellApp) QMetaObject::invokeMethod(ShellApp, &DeliverRequest, Qt::QueuedConnection);
    }
}

// The X client library Qt uses, as loaded by Qt's platform plugin (never loaded here).
bool DisplayConnectionBroken() {
    static const auto hasError = [] {
        using HasError = int (*)(void*);
        void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_NOLOAD);
        return xcb ? reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error")) : nullptr;
    }();
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return hasError && x11 && x11->connection() && hasError(x11->connection()) != 0;
}

// Qt's X platform warns and then calls exit(1) when its connection breaks: no close,
// no files, no end banner. The warning comes first, on the GUI thread, so the close
// that needs no display runs there and the process ends with 0 before Qt's exit.
QtMessageHandler PreviousMessageHandler = nullptr;

void WatchForLostDisplay(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (PreviousMessageHandler) PreviousMessageHandler(type, context, text);
    static bool closing = false;
    if (closing || !qApp || QThread::currentThread() != qApp->thread() || !DisplayConnectionBroken()) return;
    closing = true;
    Requested.store(true);
    ProgramClosing.store(true);
    std::fprintf(stderr, "%s: the display connection is lost; closing\n",
                 QCoreApplication::applicationName().toLocal8Bit().constData());
    if (CloseWithoutDisplay) CloseWithoutDisplay();
    std::fflush(nullptr);
    ::_exit(0);
}

// The program ends when its main window has closed, never because some other window
// (a box after a file dialog, a card window) happened to be the last one.
class QuitWhenClosed : public QObject {
public:
    explicit QuitWhenClosed(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Close)
            // Asked once the close event has been handled: the window may refuse it.
            QTimer::singleShot(0, this, [this] {
                if (window_ && !window_->isVisible()) QCoreApplication::quit();
            });
        return false;
    }

private:
    QPointer<QWidget> window_;
};

constexpr int kRetryMilliseconds = 20;

// A launcher that refuses to start the program (packaging/launcher) says why on stderr,
// which nobody sees after a start from the desktop's menu: it starts the program with
// the reason in SUITE_LAUNCH_REFUSED, and the program shows it in its box and ends.
void ShowLaunchRefusal(const std::string& program) {
    const char* reason = std::getenv("SUITE_LAUNCH_REFUSED");
    if (!reason || !*reason) return;
    Dialogs().Message(program + " CANNOT START.  " + reason, kRunFailCaption, DialogButtons::Ok, DialogIcon::Error);
    std::fflush(nullptr);
    ::_exit(kRunFailExitCode);
}

}  // namespace

bool TerminationRequested() { return Requested.load(); }

void KeepClosingAfterLogStart() {
    if (Requested.load()) ProgramClosing.store(true);
}

void EnsureSingleInstance(const std::string& lockName, const std::string& program) {
    static platform::SingleInstanceGuard guard;  // held until the process ends
    const platform::SingleInstanceStatus status = guard.TryAcquire(lockName);
    if (status == platform::SingleInstanceStatus::Acquired) return;
    if (status == platform::SingleInstanceStatus::AlreadyRunning) {
        Dialogs().Message(kAlreadyRunningText, kRunFailCaption, DialogButtons::Ok, DialogIcon::Error);
    } else {
        // No lock of our own: running anyway could put a second copy on the same cards and
        // files. The log is not started (another copy may be writing it), so the reason
        // goes to standard error as well as into the box.
        const std::string why = kNoLockText + guard.Reason();
        std::fprintf(stderr, "%s: %s\n", program.c_str(), why.c_str());
        std::fflush(stderr);
        Dialogs().Message(why, kRunFailCaption, DialogButtons::Ok, DialogIcon::Error);
    }
    // No exit handlers or static destructors: this copy has started nothing to end.
    ::_exit(kRunFailExitCode);
}

ProgramShell::ProgramShell(int& argc, char** argv, const ProgramNames& names) : names_(names) {
    platform::BlockTerminationSignals();
    if (names_.needsDisplay) RequireGraphicalDisplay(names_.program.c_str());
    // The folder the program was started in holds everything it writes; the file
    // dialog's remembered state too, not a QtProject.conf in the user's home.
    const QString startup = QDir::currentPath();
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, startup);
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    SetDesktopIdentity(QString::fromStdString(names_.program));
    QApplication::setApplicationName(
        QString::fromStdString(names_.applicationName.empty() ? names_.program : names_.applicationName));
    InstallProgramDialogs();
    PreviousMessageHandler = qInstallMessageHandler(&WatchForLostDisplay);
    {
        std::lock_guard lock(ShellGuard);
        ShellApp = app_.get();
    }
    static const bool takerStarted = [] {
        std::thread(&TakeTerminationSignals).detach();  // lives as long as the process
        return true;
    }();
    (void)takerStarted;
    ShowLaunchRefusal(names_.program);
    if (!names_.instanceLock.empty()) EnsureSingleInstance(names_.instanceLock, names_.program);
}

ProgramShell::~ProgramShell() {
    {
        std::lock_guard lock(ShellGuard);
        ShellApp = nullptr;
        ShellClose = nullptr;
    }
    CloseWithoutDisplay = nullptr;
    qInstallMessageHandler(PreviousMessageHandler);
    SetDialogsOwner(nullptr);
}

int ProgramShell::Run(const std::function<ProgramWindow()>& build) {
    try {
        ProgramWindow built = build();
        QWidget* window = built.window.get();
        CloseWithoutDisplay = built.closeWithoutDisplay;
        SetDialogsOwner(window);
        TerminationClose close(window);
        new QuitWhenClosed(window);
        {
            std::lock_guard lock(ShellGuard);
            ShellClose = &close;
        }
        window->show();
        if (TerminationRequested()) close.Request();  // a signal before the window existed
        QApplication::exec();
        {
            std::lock_guard lock(ShellGuard);
            ShellClose = nullptr;
        }
        CloseWithoutDisplay = nullptr;
        SetDialogsOwner(nullptr);
    } catch (const std::exception& e) {
        // The toolkit's own way to show an exception that reached the entry.
        SetDialogsOwner(nullptr);
        Dialogs().Message(e.what(), names_.program, DialogButtons::Ok, DialogIcon::Error);
    }
    return 0;
}

TerminationClose::TerminationClose(QWidget* mainWindow) : window_(mainWindow), owner_(std::make_unique<QObject>()) {
    retry_ = new QTimer(owner_.get());
    retry_->setInterval(kRetryMilliseconds);
    QObject::connect(retry_, &QTimer::timeout, owner_.get(), [this] { CloseWhenOutOfDialogs(); });
}

TerminationClose::~TerminationClose() = default;

bool TerminationClose::Waiting() const { return retry_->isActive(); }

void TerminationClose::Request() {
    requested_ = true;
    CloseWhenOutOfDialogs();
}

void TerminationClose::CloseWhenOutOfDialogs() {
    if (InsideNestedLoop()) {
        // Also a box opened by the code that ran on after the first one closed.
        CloseTopDialog();
        if (!retry_->isActive()) retry_->start();
        return;
    }
    retry_->stop();
    if (window_) window_->close();
}

}  // namespace inhouse
