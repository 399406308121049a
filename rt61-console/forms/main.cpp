// Rt61P: the Rt61 card console.
#include <QApplication>

#include "DialogsService.h"
#include "SignalClose.h"
#include "TRt61AppMainForm.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Rt61 Application");
    InstallProgramDialogs();

    TRt61AppMainForm form;
    // SIGTERM and SIGINT close the console the way closing its main window does.
    CloseOnTerminationSignals(&form);
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    form.show();
    return app.exec();
}
