// Baseline for the idle bench: a bare Qt window whose thread hands a tick to the GUI
// thread every 2 ms and waits for it, doing nothing else.
#include <QApplication>
#include <QMetaObject>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <thread>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(310, 30);
    window.show();
    std::atomic<bool> stop{false};
    unsigned long ticks = 0;
    std::thread timer([&] {
        auto next = std::chrono::steady_clock::now();
        while (!stop) {
            next += std::chrono::milliseconds(2);
            std::this_thread::sleep_until(next);
            QMetaObject::invokeMethod(
                &window, [&ticks] { ++ticks; }, Qt::BlockingQueuedConnection);
        }
    });
    const int rc = app.exec();
    stop = true;
    timer.join();
    return rc;
}
