// Rt60P: the Rt63 card console.
#include <QApplication>
#include <cstdlib>

#include "DialogsService.h"
#include "SignalClose.h"
#include "TRt63AppMainForm.h"
#include "platform/SingleInstance.h"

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
    CloseOnTerminationSignals(&form);
    form.show();
    return app.exec();
}
