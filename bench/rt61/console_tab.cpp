// The Rt61P program with its four card windows turned to one tab, for the idle bench:
// the same main window and card windows as Rt61P, started in the current folder.
//
//   rt61_bench_console first|last      every card window on its first tab or its last
#include <QApplication>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <string>

#include "DialogsService.h"
#include "TRt61AppMainForm.h"
#include "TRt61MmiForm.h"
#include "console/TerminationClose.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallProgramDialogs();
    const bool last = argc >= 2 && std::string(argv[1]) == "last";
    rt61::TRt61AppMainForm form;
    console::TerminationClose termination(&form);
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    form.show();
    // The remembered windows open one by one after the first show; turn their pages once
    // they have.
    QTimer::singleShot(2000, &form, [&form, last] {
        for (int card = 0; card < rt61::MaxCards; ++card)
            if (rt61::TRt61MmiForm* window = form.CardWindow(card)) {
                QTabWidget* tabs = window->PageControl();
                tabs->setCurrentIndex(last ? tabs->count() - 1 : 0);
                std::printf("card %d: %s\n", card + 1, qPrintable(tabs->tabText(tabs->currentIndex())));
            }
        std::fflush(stdout);
    });
    return app.exec();
}
