// Renders a card window's four pages, side by side, into one PNG (offscreen is enough):
//   QT_QPA_PLATFORM=offscreen rt61_screenshot <RT61DLL.so> <out.png>
#include <unistd.h>

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "inhouse/QelWinSpeakerUnit.h"
#include "rt61/Rt61BitsyncRules.h"
#include "rt61/TRt61MmiForm.h"
#include "rt61/progrt61class.h"

// Exit status is 2 when arguments are missing, 1 when the library does not load or the PNG cannot
// be saved, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: rt61_screenshot <RT61DLL.so> <out.png>\n");
        return 2;
    }
    QApplication app(argc, argv);
    const std::filesystem::path library = std::filesystem::absolute(argv[1]);
    const std::filesystem::path out = std::filesystem::absolute(argv[2]);
    // mkdtemp replaces the trailing XXXXXX with a unique suffix and creates the folder; making it
    // the working directory keeps whatever the logging and the model write during the run out of
    // the caller's folder, and the folder is deleted at the end.
    char pattern[] = "/tmp/rt61shot-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    std::filesystem::current_path(folder);
    LogProgramStart(false, "2.04", "Rt61App", "/SYSTEM/ERLOGS/", "Rt61App");
    int rc = 0;
    {
        progrt61class model(library.string());
        if (!model.Loaded()) {
            std::fprintf(stderr, "%s\n", model.ErrorText().c_str());
            rc = 1;
        } else {
            // A live-looking card: channel 0 on the internal PRN source with the test on.
            devapi::Rt61BitsyncSetup& s = model.Channel(0, 0)->setup;
            rt61::ApplySourceIndex(s, 3);
            s.BertEnable = 1;
            rt61::ApplySourceIndex(model.Channel(0, 1)->setup, 4);
            rt61::Rt61Console console;
            rt61::TRt61MmiForm window(nullptr, model, 0, model.Card(0).oneChannel, console);
            window.BuildCardWindow();
            window.SendIrigSetup();
            window.SendBitsyncSetups();
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // loops lock, bits counted
            // Both channels of card 0 are read once after the wait, so the status values are there
            // before any page is grabbed.
            for (int ch = 0; ch < 2; ++ch) {
                progrt61bitsyncclass* b = model.Channel(0, ch);
                b->ReadVolts();
                b->ReadSignalQuality();
                b->ReadDetectorStatus();
                b->ReadBertStatus();
            }
            window.show();
            // The sheet holds the four pages left to right: with a 300-pixel-wide window, page 2
            // lands at x = 600.
            QPixmap sheet(4 * window.width(), window.height());
            sheet.fill(Qt::black);
            QPainter painter(&sheet);
            for (int page = 0; page < 4; ++page) {
                // Each page is selected and refreshed, and pending events are processed so that
                // the grab shows the repainted page.
                window.PageControl()->setCurrentIndex(page);
                window.IrigRefresh();
                window.PanelRefresh();
                QApplication::processEvents();
                painter.drawPixmap(page * window.width(), 0, window.grab());
            }
            painter.end();
            if (!sheet.save(QString::fromStdString(out.string()))) rc = 1;
        }
    }
    LogProgramEnd(false);
    // The working directory leaves the temporary folder before remove_all deletes it.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(folder);
    return rc;
}
