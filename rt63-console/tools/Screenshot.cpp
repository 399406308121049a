// Pictures of a card window on both tabs, taken offscreen from the real forms running
// on the substitute card library:  rt63_screenshot <output folder>
#include <QApplication>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "rt63/TBitsyncLaMmiForm.h"
#include "rt63/TRt63AppMainForm.h"
#include "rt63/TRt63MmiForm.h"

using namespace rt63;

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    const fs::path out = fs::absolute(argc > 1 ? argv[1] : ".");
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    char pattern[] = "/tmp/rt63shotXXXXXX";
    const fs::path folder = mkdtemp(pattern);
    fs::copy_file(bin / "RT63DLL.so", folder / "RT63DLL.so");
    std::ofstream(folder / "RT63SIM.INI") << "[Simulator]\r\nCards=1\r\nSeed=1\r\n";
    fs::current_path(folder);
    QApplication app(argc, argv);
    int rc = 0;
    {
        TRt63AppMainForm form;
        form.show();
        form.OpenCardWindow(0);
        TRt63MmiForm* w = form.CardWindow(0);
        // Let the loop lock and a few ticks refresh the strip, then take the setup tab;
        // then switch on BER testing on the link-analysis tab and let two polls run.
        QTimer::singleShot(1500, [&] {
            rc |= !w->grab().save(QString::fromStdString((out / "rt60p-card-setup.png").string()));
            w->PageControl()->setCurrentIndex(1);
            w->LinkAnalysisPanel()->LabelBertModeClick();
            w->PanelBitsyncReloadClick();
            w->PageControl()->setCurrentIndex(1);
        });
        QTimer::singleShot(5000, [&] {
            rc |= !w->grab().save(QString::fromStdString((out / "rt60p-card-link-analysis.png").string()));
            app.quit();
        });
        app.exec();
        form.close();
    }
    fs::current_path("/");
    fs::remove_all(folder);
    std::printf("%s\n",
                rc ? "could not write the pictures" : "wrote rt60p-card-setup.png, rt60p-card-link-analysis.png");
    return rc;
}
