// Rt61P: the Rt61 card console.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>

#include "DialogsService.h"
#include "TRt61AppMainForm.h"

namespace {

int signalPipe[2] = {-1, -1};

// Only an async-signal-safe write here; the GUI thread does the closing.
void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(signalPipe[0], &byte, 1);
}

void InstallStopSignals() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Rt61 Application");
    InstallProgramDialogs();
    InstallStopSignals();

    TRt61AppMainForm form;
    // SIGTERM and SIGINT close the console the way closing its main window does.
    QSocketNotifier stop(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &form, [&form] {
        char byte;
        [[maybe_unused]] const ssize_t n = read(signalPipe[1], &byte, 1);
        form.close();
    });
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    form.show();
    return app.exec();
}
