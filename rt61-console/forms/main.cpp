// Rt61P: the Rt61 card console.
#include <QApplication>

#include "DesktopSession.h"
#include "DialogsService.h"
#include "TRt61AppMainForm.h"
#include "console/ClosingSignal.h"
#include "console/SingleInstance.h"
#include "console/TerminationClose.h"

int main(int argc, char** argv) {
    RequireGraphicalDisplay("Rt61P");
    QApplication app(argc, argv);
    SetDesktopIdentity("Rt61P");
    QApplication::setApplicationName("Rt61 Application");
    InstallProgramDialogs();
    console::EnsureSingleInstance("Rt61App");

    rt61::TRt61AppMainForm form;
    console::TerminationClose termination(&form);
    console::RaiseClosingOnTerminationSignals();
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    form.show();
    return app.exec();
}
