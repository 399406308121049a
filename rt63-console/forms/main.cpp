// Rt60P: the Rt63 card console.
#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "DialogsService.h"
#include "TRt63AppMainForm.h"
#include "platform/SingleInstance.h"

namespace {

int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop does the rest.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(signalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Rt63 Application");
    QApplication::setQuitOnLastWindowClosed(false);
    InstallProgramDialogs();

    platform::SingleInstanceGuard guard;
    if (!guard.Acquire("Protect Rt60PApp")) {
        Dialogs().Message("ALREADY HAVE THE PROGRAM RUNNING.  KILL IT FIRST!", "RUN FAIL", DialogButtons::Ok,
                          DialogIcon::Error);
        std::_Exit(1);
    }

    TRt63AppMainForm form;
    form.SetQuitOnClose(true);

    // SIGTERM and SIGINT close the console the way closing its main window does.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &form, [&] {
        char drain[16];
        while (read(signalPipe[0], drain, sizeof drain) > 0) {
        }
        form.close();
    });

    form.show();
    return app.exec();
}
