// Rt61P's forms started as Rt61P starts them, watched from inside: the moment the main
// window first paints (a marker file, for the start-up ratio) and how long the GUI thread
// was ever kept from its event loop during the first 3 s (the show itself, then the gaps
// between the ticks of a 5 ms timer). Prints both and whether the start-up sends were done,
// then what tells a stall of the program from one of the machine: the longest gap's time
// on a CPU and waiting for one, the longest gap of its own (see Witnesses), and the three
// slowest events the event loop delivered.
//
//   rt61_bench_startup MARKER
#include <pthread.h>
#include <sched.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "inhouse/DialogsService.h"
#include "inhouse/ProgramShell.h"
#include "rt61/TRt61AppMainForm.h"

namespace {

// The first paint of any widget of `window` (its children cover the window itself).
class FirstPaint : public QObject {
public:
    FirstPaint(std::string marker, QWidget* window, std::function<void()> then)
        : marker_(std::move(marker)), window_(window), then_(std::move(then)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!done_ && event->type() == QEvent::Paint && widget && widget->window() == window_) {
            done_ = true;
            std::ofstream(marker_) << "painted\n";
            then_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::string marker_;
    QWidget* window_;
    std::function<void()> then_;
    bool done_ = false;
};

// Times every event delivered from the event loop itself (not the ones sent while
// handling another), so the report can name what held the GUI thread longest.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Delivery {
        double atMs, tookMs;
        std::string what;
    };

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0 || !clock_.isValid()) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const qint64 start = clock_.nsecsElapsed();
        const int type = event->type();  // the event may be gone after delivery
        const std::string what = std::string(receiver->metaObject()->className()) + " " +
                                 receiver->objectName().toStdString() + " event " + std::to_string(type);
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        const double took = (clock_.nsecsElapsed() - start) / 1e6;
        if (took >= 10) slowest_.push_back({start / 1e6, took, what});
        return handled;
    }

    void StartClock() { clock_.start(); }
    std::vector<Delivery> Slowest(size_t n) {
        std::sort(slowest_.begin(), slowest_.end(),
                  [](const Delivery& a, const Delivery& b) { return a.tookMs > b.tookMs; });
        if (slowest_.size() > n) slowest_.resize(n);
        return slowest_;
    }

private:
    QElapsedTimer clock_;
    int depth_ = 0;
    std::vector<Delivery> slowest_;
};

// The GUI thread's time on a CPU and time runnable but waiting for one, in ms, from the
// kernel's scheduler statistics: a gap the thread spent waiting for a CPU is the
// machine's load, not the program's stall.
struct SchedTimes {
    double onCpuMs = 0, waitingMs = 0;
};

SchedTimes ReadSchedTimes() {
    std::ifstream in("/proc/thread-self/schedstat");
    unsigned long long onCpu = 0, waiting = 0;
    in >> onCpu >> waiting;
    return {onCpu / 1e6, waiting / 1e6};
}

// Threads that only sleep 2 ms at a time, one held to each CPU, noting when they woke.
// A sleeping thread's timer fires on the CPU it went to sleep on: where that CPU's witness
// too went unwoken through a GUI gap, the machine did not run that CPU (a virtual
// machine's host can hold one back), and that part of the gap is not the GUI thread's.
class Witnesses {
public:
    explicit Witnesses(std::chrono::steady_clock::time_point origin) : origin_(origin) {}
    // Started once the start-up ratio's moment has passed, so their wake-ups do not weigh
    // on it; a gap that began before then has no witness.
    void Start() {
        if (!threads_.empty()) return;
        startedAt_ = MsSince(origin_);
        const int cpus = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
        wakes_.resize(static_cast<size_t>(cpus));
        for (int cpu = 0; cpu < cpus; ++cpu)
            threads_.emplace_back([this, cpu] {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                pthread_setaffinity_np(pthread_self(), sizeof set, &set);
                auto& wakes = wakes_[static_cast<size_t>(cpu)];
                wakes.reserve(4096);
                while (!stop_) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    wakes.push_back(MsSince(origin_));
                }
            });
    }
    ~Witnesses() { Stop(); }
    void Stop() {
        stop_ = true;
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
    // The longest stretch of [from, to] the witness of `cpu` slept through unwoken (after
    // Stop); an unknown CPU's is none.
    double LongestUnwoken(int cpu, double from, double to) const {
        if (cpu < 0 || static_cast<size_t>(cpu) >= wakes_.size() || from < startedAt_) return 0;
        double longest = 0, previous = from;
        for (double wake : wakes_[static_cast<size_t>(cpu)]) {
            if (wake <= from) continue;
            longest = std::max(longest, std::min(wake, to) - previous);
            previous = wake;
            if (wake >= to) break;
        }
        return std::max(longest, to - previous);
    }

    static double MsSince(std::chrono::steady_clock::time_point origin) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin).count();
    }

private:
    std::chrono::steady_clock::time_point origin_;
    double startedAt_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<std::vector<double>> wakes_;  // each written by its own thread until Stop
    std::vector<std::thread> threads_;
};

}  // namespace

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    app.StartClock();
    inhouse::InstallProgramDialogs();
    rt61::TRt61AppMainForm form;
    inhouse::TerminationClose termination(&form);
    const auto origin = std::chrono::steady_clock::now();
    Witnesses witnesses(origin);
    FirstPaint first(argc > 1 ? argv[1] : "painted.txt", &form, [&] { witnesses.Start(); });
    app.installEventFilter(&first);

    const double shownFrom = Witnesses::MsSince(origin);
    form.show();  // the start-up follows the first show, from the event loop
    struct Tick {
        double atMs;
        SchedTimes sched;
        int cpu;  // where the GUI thread was, so where its next sleep's timer fires
    };
    auto now = [&] { return Tick{Witnesses::MsSince(origin), ReadSchedTimes(), sched_getcpu()}; };
    std::vector<Tick> ticks{now()};
    const double showMs = ticks.front().atMs - shownFrom;
    QTimer beat;
    beat.setObjectName("ProbeBeat");
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] { ticks.push_back(now()); });
    beat.start();
    QTimer::singleShot(3000, &app, [&] {
        witnesses.Stop();
        // The longest gap, what the GUI thread did in it, and the longest gap's own part:
        // what the witness of the CPU the GUI thread slept on did not sleep through, and
        // never less than the GUI thread's own time on a CPU in it (the witness may have
        // waited for a CPU that other programs held while it worked).
        double worst = 0, own = 0;
        SchedTimes worstSched;
        for (size_t i = 1; i < ticks.size(); ++i) {
            const Tick &from = ticks[i - 1], &to = ticks[i];
            const double gap = to.atMs - from.atMs;
            const SchedTimes spent{to.sched.onCpuMs - from.sched.onCpuMs, to.sched.waitingMs - from.sched.waitingMs};
            if (gap > worst) {
                worst = gap;
                worstSched = spent;
            }
            // The kernel adds a running thread's time at its next tick or switch, so a
            // gap's share can show up in the next: never more than the gap itself.
            const double worked = std::min(gap, spent.onCpuMs);
            own = std::max(own, std::max(worked, gap - witnesses.LongestUnwoken(from.cpu, from.atMs, to.atMs)));
        }
        std::printf("show %.1f ms, longest gap %.1f ms (on a CPU %.1f ms, waiting for one %.1f ms), "
                    "longest of its own %.1f ms, sends %s\n",
                    showMs, worst, worstSched.onCpuMs, worstSched.waitingMs, own,
                    form.SetupsPending() ? "pending" : "done");
        for (const auto& d : app.Slowest(3))
            std::printf("    at %.0f ms, %.1f ms: %s\n", d.atMs, d.tookMs, d.what.c_str());
        std::fflush(stdout);
        form.close();
        // The programs end only through their shell; this probe has none.
        QCoreApplication::quit();
    });
    return app.exec();
}
