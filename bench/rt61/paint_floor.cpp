// The paint floor of the idle bench: the cheapest program that shows what Rt61P's four
// card windows show on one page, when they show it. The same windows (the main window and
// four card windows of the console's size with its five pages) and the refresh as the
// console must run it: a thread that sleeps until the next of the 1 s, 0.5 s and 0.1 s
// passes is due, hands it to the GUI thread and waits; the 0.5 s pass brings one channel
// of each card new values, the 0.1 s pass paints what changed. No card library, no
// model, no recording: only the wake-ups and the paints.
//
//   rt61_bench_floor PAGE      0 "Setup" .. 4 "History"
//
// What changes on each page, counted in Rt61P with `rt61_bench_console N paints` and the
// simulated cards (test off, loops locked): "Setup", each channel once a second: Eb/No,
// AGC, confidence and density texts and the seven bars; "Link Analysis": nothing; "Irig":
// the time at every 0.1 s pass, in the panel's form; "History": both charts once a second.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QRandomGenerator>
#include <QTabWidget>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "FloorMainWindow.h"
namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

int Random(int low, int high) { return QRandomGenerator::global()->bounded(low, high + 1); }

// A chart of the History page: a line through the last 300 values.
class Chart : public QWidget {
public:
    explicit Chart(QWidget* parent) : QWidget(parent) {}
    void Add() {
        values_.push_back(Random(0, 100));
        if (values_.size() > 300) values_.erase(values_.begin());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPolygon line;
        for (size_t i = 0; i < values_.size(); ++i)
            line << QPoint(int(i) * width() / 300, height() - values_[i] * height() / 100);
        PaintFloorChart(this, line);
    }

private:
    std::vector<int> values_;
};

struct Channel {
    std::array<QLabel*, 4> texts{};  // Eb/No, AGC, confidence, density
    std::array<QWidget*, 7> bars{};  // five confidence bars, two density bars
    bool fresh = false;              // new values since the last paint
};

QLabel* Label(QWidget* parent, QRect where) {
    auto* label = new QLabel(parent);
    label->setGeometry(where);
    return label;
}

class CardWindow : public QWidget {
public:
    CardWindow(int page) : QWidget(nullptr, Qt::Tool) {
        resize(446, 606);
        auto* tabs = new QTabWidget(this);
        tabs->setGeometry(0, 0, 446, 605);
        for (const char* caption : {"Setup", "Link Analysis 1", "Link Analysis 2", "Irig", "History"}) {
            auto* sheet = new QWidget;
            sheet->setAutoFillBackground(true);
            tabs->addTab(sheet, caption);
        }
        QWidget* sheet = tabs->widget(page);
        if (page == 0)
            for (int ch = 0; ch < 2; ++ch) {
                auto* panel = new QFrame(sheet);
                panel->setGeometry(0, 290 * ch, 424, 290);
                Channel& c = channels_[ch];
                for (int i = 0; i < 4; ++i) c.texts[i] = Label(panel, QRect(100, 44 + 22 * i, 68, 16));
                auto* confidence = new QFrame(panel);
                confidence->setGeometry(248, 124, 114, 160);
                auto* density = new QFrame(panel);
                density->setGeometry(364, 124, 56, 160);
                for (int i = 0; i < 7; ++i) {
                    c.bars[i] = new QWidget(i < 5 ? confidence : density);
                    c.bars[i]->setAutoFillBackground(true);
                    c.bars[i]->setGeometry(i < 5 ? 5 + 22 * i : 6 + 25 * (i - 5), 100, 18, 20);
                }
            }
        if (page == 3) time_ = Label(sheet, QRect(262, 40, 160, 16));
        if (page == 4)
            for (int ch = 0; ch < 2; ++ch) {
                charts_[ch] = new Chart(sheet);
                charts_[ch]->setGeometry(4, 4 + 280 * ch, 420, 270);
            }
        tabs->setCurrentIndex(page);
    }
    void NewValues(int channel) {
        channels_[channel].fresh = true;
        if (charts_[channel]) charts_[channel]->Add();
    }
    void Paint() {
        for (Channel& c : channels_) {
            if (!c.fresh || !c.texts[0]) continue;
            c.fresh = false;
            for (QLabel* text : c.texts) text->setText(QString::number(Random(0, 9999) / 100.0, 'f', 2));
            for (QWidget* bar : c.bars) {
                const int height = Random(5, 100);
                bar->setGeometry(bar->x(), 120 - height, bar->width(), height);
            }
        }
        if (time_) time_->setText(FloorTimeOfYear());
    }

private:
    std::array<Channel, 2> channels_{};
    std::array<Chart*, 2> charts_{};
    QLabel* time_ = nullptr;
};

// The console's dispatcher: each pass runs when its interval has passed since it last ran.
struct Passes {
    double last1s, last05s, last01s;
    bool alternate = false;
    double SecondsUntilDue(double now) const { return std::min({last1s + 1.0, last05s + 0.5, last01s + 0.1}) - now; }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int page = argc >= 2 ? std::atoi(argv[1]) : 0;
    QMainWindow main;
    ShowFloorMainWindow(main, 310);
    std::vector<std::unique_ptr<CardWindow>> windows;
    for (int card = 0; card < 4; ++card) {
        windows.push_back(std::make_unique<CardWindow>(page));
        windows.back()->move(100 + 40 * card, 100 + 30 * card);
        windows.back()->show();
    }
    Passes passes{Now(), Now(), Now()};
    std::atomic<double> due{Now() + 0.1};
    auto dispatch = [&] {
        const double now = Now();
        if (now - passes.last1s >= 1.0) passes.last1s = now;  // voltages: nothing shown
        if (now - passes.last05s >= 0.5) {
            passes.last05s = now;
            passes.alternate = !passes.alternate;
            for (auto& w : windows) w->NewValues(passes.alternate ? 0 : 1);
        }
        if (now - passes.last01s >= 0.1) {
            passes.last01s = now;
            for (auto& w : windows) w->Paint();
        }
        due = now + passes.SecondsUntilDue(now);
    };
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread timer([&] {
        std::unique_lock lock(mutex);
        while (!stop) {
            const double wait = due.load() - Now();
            if (wait > 0) {
                wake.wait_for(lock, std::chrono::duration<double>(wait));
                continue;
            }
            lock.unlock();
            QMetaObject::invokeMethod(&main, dispatch, Qt::BlockingQueuedConnection);
            lock.lock();
        }
    });
    const int rc = app.exec();
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_all();
    timer.join();
    return rc;
}
