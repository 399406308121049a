// Idle cost of the console with four card windows on "Link Analysis", side by side with
// a bare Qt program running a 200 ms timer, and the poll-to-screen latency.
//
//   rt63_idle_bench [seconds] [last]   runs both children and prints the comparison;
//                                      "last": the card windows on their last tab instead
//   rt63_idle_bench --pages [rounds]   every page against its paint floor, alternated,
//                                      medians of `rounds` runs of 10 s (default 5)
//   rt63_idle_bench --baseline N       the bare timer program
//   rt63_idle_bench --console N [last|PAGE] the console's own main window and card windows
//   rt63_idle_bench --floor N PAGE     the paint floor of page PAGE (0 "Setup", 1 "Link
//                                      Analysis", 2 "History")
//
// The paint floor is the cheapest program that shows what the four card windows show on
// a page, when they show it, with the threads the console must have: the same windows,
// the 5 Hz timer painting the IRIG time of the status strip (and of the IRIG panel on
// "Setup"), a polling thread per window woken on every fifth tick while its window polls
// ("Link Analysis", "History") that has the GUI thread paint the four link values, the
// history chart repainted every other second on "History", and a recording thread waking
// just after every whole second. No card library, no model.
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTimer>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FloorMainWindow.h"
#include "rt63/TBitsyncLaMmiForm.h"
#include "rt63/TRt63AppMainForm.h"
#include "rt63/TRt63MmiForm.h"

using namespace rt63;

namespace fs = std::filesystem;

constexpr int kWarmUpSeconds = 5;  // start-up work (PC report, first paints) settles first

namespace {

struct Usage {
    double cpu = 0;    // seconds of CPU, all threads
    long wakeups = 0;  // voluntary context switches, all threads: one per wake-up
};

// Read from outside the measured process, so the measurement adds nothing to it. Per
// thread: a thread that ends between two readings (Qt's pooled threads do) must not take
// its whole history out of the sum.
std::map<std::string, Usage> UsageOf(pid_t pid) {
    std::map<std::string, Usage> threads;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        Usage& usage = threads[task.path().filename().string()];
        // schedstat: nanoseconds on a CPU, then waiting, then time slices.
        std::ifstream schedstat(task.path() / "schedstat");
        long long onCpuNs = 0;
        schedstat >> onCpuNs;
        usage.cpu = onCpuNs / 1e9;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) usage.wakeups = std::atol(line.c_str() + 24);
    }
    return threads;
}

// What the threads alive at `b` did since `a` (a thread born meanwhile: all of it).
Usage Between(const std::map<std::string, Usage>& a, const std::map<std::string, Usage>& b) {
    Usage sum;
    for (const auto& [tid, later] : b) {
        const auto earlier = a.find(tid);
        sum.cpu += later.cpu - (earlier == a.end() ? 0 : earlier->second.cpu);
        sum.wakeups += later.wakeups - (earlier == a.end() ? 0 : earlier->second.wakeups);
    }
    return sum;
}

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Records, for each card window, the delay from a poll's repaint request to the paint of
// the panel's values.
class PaintWatch : public QObject {
public:
    PaintWatch(TRt63MmiForm* window) : window_(window) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            const int64_t requested = window_->LastPollRequestNs();
            if (requested != 0 && requested != lastSeen_) {
                lastSeen_ = requested;
                latenciesMs.push_back((SteadyNs() - requested) / 1e6);
            }
        }
        return false;
    }
    std::vector<double> latenciesMs;

private:
    TRt63MmiForm* window_;
    int64_t lastSeen_ = 0;
};

// Runs the event loop for the warm-up and the measured time, then prints the latencies.
void Run(QApplication& app, int seconds, const std::vector<PaintWatch*>& watches) {
    // Well past the last reading from outside: a program that starts quickly must not be
    // ending (its threads gone) while it is read.
    QTimer::singleShot((kWarmUpSeconds + seconds + 2) * 1000, &app, &QApplication::quit);
    app.exec();
    std::vector<double> all;
    for (auto* w : watches) all.insert(all.end(), w->latenciesMs.begin(), w->latenciesMs.end());
    std::sort(all.begin(), all.end());
    std::printf("latency %zu %.2f %.2f\n", all.size(), all.empty() ? -1 : all[all.size() / 2],
                all.empty() ? -1 : all.back());
    std::fflush(stdout);
}

int Baseline(int argc, char** argv, int seconds) {
    QApplication app(argc, argv);
    QTimer timer;
    timer.start(200);
    Run(app, seconds, {});
    return 0;
}

// A thread that sleeps until woken (or, with `everySecond`, until just after each whole
// second) and then runs `work`.
class Sleeper {
public:
    Sleeper(std::function<void()> work, bool everySecond) : work_(std::move(work)) {
        thread_ = std::thread([this, everySecond] {
            std::unique_lock lock(mutex_);
            while (!stop_) {
                if (everySecond) {
                    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count();
                    wake_.wait_for(lock, std::chrono::milliseconds(1020 - ms % 1000));
                } else {
                    wake_.wait(lock, [this] { return signalled_ || stop_; });
                    signalled_ = false;
                }
                if (stop_) return;
                lock.unlock();
                work_();
                lock.lock();
            }
        });
    }
    ~Sleeper() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void Signal() {
        {
            std::lock_guard lock(mutex_);
            signalled_ = true;
        }
        wake_.notify_one();
    }

private:
    std::function<void()> work_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool signalled_ = false, stop_ = false;
    std::thread thread_;
};

class FloorChart : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPolygon line;
        for (int x = 0; x < width(); x += 2) line << QPoint(x, QRandomGenerator::global()->bounded(height()));
        PaintFloorChart(this, line);
    }
};

class FloorWindow : public QWidget {
public:
    explicit FloorWindow(int page) : QWidget(nullptr, Qt::Tool), page_(page) {
        setFixedSize(227, 457);
        auto* strip = new QFrame(this);
        strip->setGeometry(0, 0, 227, 39);
        irig_ = new QLabel(strip);
        irig_->setGeometry(48, 3, 110, 15);
        auto* tabs = new QTabWidget(this);
        tabs->setGeometry(0, 39, 227, 418);
        for (const char* caption : {"Setup", "Link Analysis", "History"}) tabs->addTab(new QWidget, caption);
        QWidget* sheet = tabs->widget(page);
        if (page == 0) {
            panelTime_ = new QLabel(sheet);
            panelTime_->setGeometry(70, 300, 140, 16);
        }
        if (page == 1)
            for (int i = 0; i < 4; ++i) {
                values_[i] = new QLabel(sheet);
                values_[i]->setGeometry(112, 20 + 14 * i, 94, 12);
            }
        if (page == 2) {
            chart_ = new FloorChart(sheet);
            chart_->setGeometry(4, 4, 215, 380);
        }
        tabs->setCurrentIndex(page);
        poll_ = std::make_unique<Sleeper>(
            [this] {
                QMetaObject::invokeMethod(
                    this, [this] { PaintValues(); }, Qt::QueuedConnection);
            },
            false);
    }
    void Tick() {
        const QString now = FloorTimeOfYear();
        irig_->setText(now);
        if (panelTime_) panelTime_->setText(now);
        if (++tick_ % 5 == 0 && page_ != 0) poll_->Signal();
        if (chart_ && tick_ % 10 == 0) chart_->update();
    }

private:
    void PaintValues() {
        for (QLabel* value : values_)
            if (value) value->setText(QString::number(QRandomGenerator::global()->bounded(100000)));
    }
    int page_;
    int tick_ = 0;
    QLabel* irig_ = nullptr;
    QLabel* panelTime_ = nullptr;
    std::array<QLabel*, 4> values_{};
    FloorChart* chart_ = nullptr;
    std::unique_ptr<Sleeper> poll_;
};

int Floor(int argc, char** argv, int seconds, int page) {
    QApplication app(argc, argv);
    QMainWindow main;
    ShowFloorMainWindow(main, 227);
    std::vector<std::unique_ptr<FloorWindow>> windows;
    for (int card = 0; card < kMaxCards; ++card) {
        windows.push_back(std::make_unique<FloorWindow>(page));
        windows.back()->show();
    }
    Sleeper recording([] {}, true);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&windows] {
        for (auto& w : windows) w->Tick();
    });
    timer.start(200);
    Run(app, seconds, {});
    return 0;
}

int Console(int argc, char** argv, int seconds, int page) {
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    char pattern[] = "/tmp/rt63benchXXXXXX";
    const fs::path folder = mkdtemp(pattern);
    fs::copy_file(bin / "RT63DLL.so", folder / "RT63DLL.so");
    std::ofstream(folder / "RT63SIM.INI") << "[Simulator]\r\nCards=4\r\nSeed=1\r\n";
    fs::current_path(folder);
    QApplication app(argc, argv);
    std::vector<PaintWatch*> watches;
    {
        TRt63AppMainForm form;
        form.show();
        for (int card = 0; card < rt63::kMaxCards; ++card) {
            form.OpenCardWindow(card);
            TRt63MmiForm* w = form.CardWindow(card);
            w->PageControl()->setCurrentIndex(page < 0 ? w->PageControl()->count() - 1 : page);
            auto* watch = new PaintWatch(w);
            watch->setParent(&form);
            for (const char* name : {"LabelClockCount", "LabelOffsetFreq", "LabelSignalVoltage", "LabelEsNo"})
                w->LinkAnalysisPanel()->findChild<QLabel*>(name)->installEventFilter(watch);
            watches.push_back(watch);
        }
        Run(app, seconds, watches);
        form.close();
    }
    fs::current_path("/");
    fs::remove_all(folder);
    return 0;
}

struct Result {
    Usage usage;                  // CPU seconds per second
    double wakeupsPerSecond = 0;  // not rounded to whole wake-ups
    std::string latency;
};

// Starts this program in `mode`, samples it from outside after the warm-up and again
// `seconds` later, and collects what it prints.
Result Measure(const char* self, const char* mode, int seconds, const char* tab = nullptr) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        const std::string n = std::to_string(seconds);
        execl(self, self, mode, n.c_str(), tab, nullptr);
        _exit(127);
    }
    close(out[1]);
    sleep(kWarmUpSeconds);
    const auto a = UsageOf(pid);
    sleep(seconds);
    const Usage used = Between(a, UsageOf(pid));
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    const double wakeups = double(used.wakeups) / seconds;
    return {{used.cpu / seconds, long(wakeups)}, wakeups, text};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double LoadAverage() {
    std::ifstream file("/proc/loadavg");
    double load = 0;
    file >> load;
    return load;
}

// Every page against its paint floor, alternated, medians.
int Pages(const char* self, int rounds) {
    constexpr int kSeconds = 10;
    const char* names[] = {"Setup", "Link Analysis", "History"};
    std::printf("load average at the start: %.2f; %d alternated runs of %d s each\n", LoadAverage(), rounds, kSeconds);
    std::printf("%-14s %12s %12s %6s   %10s %10s %6s\n", "page", "floor CPU s/s", "Rt60P CPU s/s", "ratio",
                "floor wk/s", "Rt60P wk/s", "ratio");
    for (int page = 0; page < 3; ++page) {
        std::vector<double> floorCpu, floorWake, cpu, wake;
        const std::string pageText = std::to_string(page);
        for (int round = 0; round < rounds; ++round) {
            const Result f = Measure(self, "--floor", kSeconds, pageText.c_str());
            const Result c = Measure(self, "--console", kSeconds, pageText.c_str());
            floorCpu.push_back(f.usage.cpu);
            floorWake.push_back(f.wakeupsPerSecond);
            cpu.push_back(c.usage.cpu);
            wake.push_back(c.wakeupsPerSecond);
        }
        const double fc = Median(floorCpu), fw = Median(floorWake), cc = Median(cpu), cw = Median(wake);
        std::printf("%-14s %12.5f %12.5f %6.2f   %10.1f %10.1f %6.2f\n", names[page], fc, cc, fc > 0 ? cc / fc : 0, fw,
                    cw, fw > 0 ? cw / fw : 0);
        std::fflush(stdout);
    }
    std::printf("load average at the end: %.2f   (goal: ratios at most 1.0)\n", LoadAverage());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (argc >= 3 && std::string(argv[1]) == "--baseline") return Baseline(argc, argv, std::atoi(argv[2]));
    if (argc >= 3 && std::string(argv[1]) == "--console") {
        const std::string page = argc >= 4 ? argv[3] : "1";
        return Console(argc, argv, std::atoi(argv[2]), page == "last" ? -1 : std::atoi(page.c_str()));
    }
    if (argc >= 4 && std::string(argv[1]) == "--floor")
        return Floor(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc >= 2 && std::string(argv[1]) == "--pages") return Pages(argv[0], argc >= 3 ? std::atoi(argv[2]) : 5);
    const int seconds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 10;
    const bool lastTab = argc >= 3 && std::string(argv[2]) == "last";
    const Result base = Measure(argv[0], "--baseline", seconds);
    const Result cons = Measure(argv[0], "--console", seconds, lastTab ? "last" : nullptr);
    size_t samples = 0;
    double p50 = -1, worst = -1;
    const size_t at = cons.latency.find("latency ");
    if (at != std::string::npos) std::sscanf(cons.latency.c_str() + at, "latency %zu %lf %lf", &samples, &p50, &worst);
    std::printf("over %d s                 CPU s/s    wake-ups/s\n", seconds);
    std::printf("bare Qt, 200 ms timer   %9.5f   %8ld\n", base.usage.cpu, base.usage.wakeups);
    std::printf("Rt60P, 4 windows (%s) %9.5f   %8ld\n", lastTab ? "last" : "LA  ", cons.usage.cpu, cons.usage.wakeups);
    std::printf("ratio                   %9.2f   %8.2f   (goal: at most 1.5)\n",
                base.usage.cpu > 0 ? cons.usage.cpu / base.usage.cpu : 0.0,
                base.usage.wakeups > 0 ? double(cons.usage.wakeups) / base.usage.wakeups : 0.0);
    std::printf("poll-to-screen latency: %zu samples, median %.2f ms, worst %.2f ms (goal: under 50 ms)\n", samples,
                p50, worst);
    return 0;
}
