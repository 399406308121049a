// Start-up baseline: a bare Qt window that notes the moment it first paints in the file
// named by its argument. Then, for 3 s, it notes the longest gap between the ticks of a
// 5 ms timer, as the start-up probe does for Rt61P, and prints it: what this machine does
// to a GUI thread with nothing to do, the floor under the probe's stalls.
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
            last_ = now;
        });
        beat_.start();
        QTimer::singleShot(3000, qApp, [this] {
            std::printf("longest gap %.1f ms\n", longest_);
            std::fflush(stdout);
            QApplication::quit();
        });
    }

private:
    const char* marker_;
    bool done_ = false;
    QElapsedTimer clock_;
    QTimer beat_;
    double last_ = 0, longest_ = 0;
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window(argc > 1 ? argv[1] : "shown.txt");
    window.resize(310, 30);
    window.show();
    return app.exec();
}
