// Idle cost of the console with four card windows on "Link Analysis", side by side with
// a bare Qt program running a 200 ms timer, and the poll-to-screen latency.
//
//   rt63_idle_bench [seconds] [last]   runs both children and prints the comparison;
//                                      "last": the card windows on their last tab instead
//   rt63_idle_bench --baseline N       the bare timer program
//   rt63_idle_bench --console N [last] the console's own main window and card windows
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

// Read from outside the measured process, so the measurement adds nothing to it.
Usage UsageOf(pid_t pid) {
    Usage usage;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        // schedstat: nanoseconds on a CPU, then waiting, then time slices.
        std::ifstream schedstat(task.path() / "schedstat");
        long long onCpuNs = 0;
        schedstat >> onCpuNs;
        usage.cpu += onCpuNs / 1e9;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) usage.wakeups += std::atol(line.c_str() + 24);
    }
    return usage;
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
    QTimer::singleShot((kWarmUpSeconds + seconds) * 1000 + 500, &app, &QApplication::quit);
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

int Console(int argc, char** argv, int seconds, bool lastTab) {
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
            w->PageControl()->setCurrentIndex(lastTab ? w->PageControl()->count() - 1 : 1);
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
    Usage usage;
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
    const Usage a = UsageOf(pid);
    sleep(seconds);
    const Usage b = UsageOf(pid);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return {{(b.cpu - a.cpu) / seconds, long((b.wakeups - a.wakeups) / seconds)}, text};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (argc >= 3 && std::string(argv[1]) == "--baseline") return Baseline(argc, argv, std::atoi(argv[2]));
    if (argc >= 3 && std::string(argv[1]) == "--console")
        return Console(argc, argv, std::atoi(argv[2]), argc >= 4 && std::string(argv[3]) == "last");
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
