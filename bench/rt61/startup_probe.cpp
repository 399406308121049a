// Rt61P's forms started as Rt61P starts them, watched from inside: the moment the main
// window first paints (a marker file, for the start-up ratio) and how long the GUI thread
// was ever kept from its event loop during the first 3 s (the show itself, then the gaps
// between the ticks of a 5 ms timer). Prints both and whether the start-up sends were done.
//
//   rt61_bench_startup MARKER
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "inhouse/DialogsService.h"
#include "inhouse/ProgramShell.h"
#include "rt61/TRt61AppMainForm.h"

namespace {

// The first paint of any widget of `window` (its children cover the window itself).
class FirstPaint : public QObject {
public:
    FirstPaint(std::string marker, QWidget* window) : marker_(std::move(marker)), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!done_ && event->type() == QEvent::Paint && widget && widget->window() == window_) {
            done_ = true;
            std::ofstream(marker_) << "painted\n";
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::string marker_;
    QWidget* window_;
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    inhouse::InstallProgramDialogs();
    rt61::TRt61AppMainForm form;
    inhouse::TerminationClose termination(&form);
    FirstPaint first(argc > 1 ? argv[1] : "painted.txt", &form);
    app.installEventFilter(&first);

    QElapsedTimer clock;
    clock.start();
    form.show();  // the start-up follows the first show, from the event loop
    const double showMs = clock.nsecsElapsed() / 1e6;
    double last = clock.nsecsElapsed() / 1e6, worst = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        worst = std::max(worst, now - last);
        last = now;
    });
    beat.start();
    QTimer::singleShot(3000, &app, [&] {
        std::printf("show %.1f ms, longest gap %.1f ms, sends %s\n", showMs, worst,
                    form.SetupsPending() ? "pending" : "done");
        std::fflush(stdout);
        form.close();
        // The programs end only through their shell; this probe has none.
        QCoreApplication::quit();
    });
    return app.exec();
}
