// The Rt61P program with its four card windows turned to one tab, for the idle bench:
// the same main window and card windows as Rt61P, started in the current folder.
//
//   rt61_bench_console first|last      every card window on its first tab or its last
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <string>

#include "inhouse/ProgramShell.h"
#include "rt61/TRt61AppMainForm.h"
#include "rt61/TRt61MmiForm.h"

int main(int argc, char** argv) {
    inhouse::ProgramShell shell(argc, argv, {"Rt61P", "Rt61 Application", ""});
    const bool last = argc >= 2 && std::string(argv[1]) == "last";
    return shell.Run([last] {
        auto form = std::make_unique<rt61::TRt61AppMainForm>();
        rt61::TRt61AppMainForm* f = form.get();
        // The remembered windows open one by one after the first show; turn their pages
        // once they have.
        QTimer::singleShot(2000, f, [f, last] {
            for (int card = 0; card < rt61::MaxCards; ++card)
                if (rt61::TRt61MmiForm* window = f->CardWindow(card)) {
                    QTabWidget* tabs = window->PageControl();
                    tabs->setCurrentIndex(last ? tabs->count() - 1 : 0);
                    std::printf("card %d: %s\n", card + 1, qPrintable(tabs->tabText(tabs->currentIndex())));
                }
            std::fflush(stdout);
        });
        return inhouse::ProgramWindow{std::move(form), [f] { f->ShutDown(); }};
    });
}
