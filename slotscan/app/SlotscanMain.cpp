// Slotscan: the PCI bus sniffer's window program.
#include <QApplication>
#include <cstdlib>
#include <exception>

#include "DesktopSession.h"
#include "MainForm.h"
#include "SignalClose.h"
#include "SnifferHost.h"
#include "platform/SingleInstance.h"

int main(int argc, char** argv) {
    RequireGraphicalDisplay("Slotscan");
    QApplication app(argc, argv);
    SetDesktopIdentity("Slotscan");
    SnifferInstallDialogs();
    platform::SingleInstanceGuard guard;
    if (!SnifferMayStart(guard)) std::_Exit(1);  // at once: no log, no close sequence
    try {
        TMainForm form;
        CloseOnTerminationSignals(&form);
        form.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        SnifferShowException(e.what());
    }
    return 0;
}
