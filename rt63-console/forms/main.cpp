// Rt60P: the Rt63 card console.
#include <QApplication>

#include "DesktopSession.h"
#include "DialogsService.h"
#include "TRt63AppMainForm.h"
#include "console/ClosingSignal.h"
#include "console/SingleInstance.h"
#include "console/TerminationClose.h"

int main(int argc, char* argv[]) {
    RequireGraphicalDisplay("Rt60P");
    QApplication app(argc, argv);
    SetDesktopIdentity("Rt60P");
    QApplication::setApplicationName("Rt63 Application");
    QApplication::setQuitOnLastWindowClosed(false);
    InstallProgramDialogs();
    console::EnsureSingleInstance("Rt60PApp");

    rt63::TRt63AppMainForm form;
    form.SetQuitOnClose(true);
    console::TerminationClose termination(&form);
    console::RaiseClosingOnTerminationSignals();
    form.show();
    return app.exec();
}
