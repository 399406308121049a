// Start-up baseline: a bare Qt window that notes the moment it first paints in the file
// named by its argument. Then, for 3 s, it notes the longest gap between the ticks of a
// 5 ms timer, as the start-up probe does for Rt61P, and, at every tenth tick, times the
// same fixed piece of work (about 1 ms of arithmetic): what this machine does to a GUI
// thread that sleeps and to one that works, the floor under the probe's stalls.
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <fstream>

class Window : public QWidget {
public:
    explicit Window(const char* marker) : marker_(marker) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (done_) return;
        done_ = true;
        std::ofstream(marker_) << "painted\n";
        clock_.start();
        beat_.setTimerType(Qt::PreciseTimer);
        beat_.setInterval(5);
        QObject::connect(&beat_, &QTimer::timeout, [this] {
            const double now = clock_.nsecsElapsed() / 1e6;
            longest_ = std::max(longest_, now - last_);
            if (++ticks_ % 10 == 0) {
                const double cpuFrom = ThreadCpuMs();
                Work();
                workWall_ = std::max(workWall_, clock_.nsecsElapsed() / 1e6 - now);
                workCpu_ = std::max(workCpu_, ThreadCpuMs() - cpuFrom);
            }
            last_ = clock_.nsecsElapsed() / 1e6;
        });
        beat_.start();
        QTimer::singleShot(3000, qApp, [this] {
            std::printf("longest gap %.1f ms, fixed work %.1f ms at most (%.1f ms on a CPU), %.1f ms at least\n",
                        longest_, workWall_, workCpu_, quickest_);
            std::fflush(stdout);
            QApplication::quit();
        });
    }

private:
    static double ThreadCpuMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
    // The same arithmetic every time; the quickest run is what it costs this machine.
    void Work() {
        const double from = clock_.nsecsElapsed() / 1e6;
        volatile double x = 1.0;
        for (int i = 0; i < 400000; ++i) x = x * 1.0000001 + 1e-9;
        quickest_ = std::min(quickest_, clock_.nsecsElapsed() / 1e6 - from);
    }

    const char* marker_;
    bool done_ = false;
    QElapsedTimer clock_;
    QTimer beat_;
    double last_ = 0, longest_ = 0;
    int ticks_ = 0;
    double workWall_ = 0, workCpu_ = 0, quickest_ = 1e9;
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window(argc > 1 ? argv[1] : "shown.txt");
    window.resize(310, 30);
    window.show();
    return app.exec();
}
