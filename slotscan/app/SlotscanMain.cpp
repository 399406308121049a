// Slotscan: the PCI bus sniffer's window program.
#include <QApplication>
#include <csignal>
#include <cstdlib>
#include <exception>

#include <pthread.h>

#include "DesktopSession.h"
#include "MainForm.h"
#include "SignalClose.h"
#include "SnifferHost.h"
#include "WinDriverPciBus.h"
#include "platform/SingleInstance.h"

int main(int argc, char** argv) {
    RequireGraphicalDisplay("Slotscan");
    QApplication app(argc, argv);
    SetDesktopIdentity("Slotscan");
    SnifferInstallDialogs();
    SetWinDriverDeviceFactory(EmulatedPciDriverFactory());
    platform::SingleInstanceGuard guard;
    if (!SnifferMayStart(guard)) std::_Exit(1);  // at once: no log, no close sequence
    // The form starts the log: a termination signal that came before its close is wired
    // would end the program with no "PROGRAM END", so it waits, blocked, until then.
    sigset_t termination, previous;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGINT);
    pthread_sigmask(SIG_BLOCK, &termination, &previous);
    try {
        TMainForm form;
        CloseOnTerminationSignals(&form);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        form.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        SnifferShowException(e.what());
    }
    return 0;
}
