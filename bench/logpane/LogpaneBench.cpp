// Logpane on a big log: a ~110 MB log is written to a temporary folder, then a fresh
// process opens it in the viewer (offscreen) until the screen shows the file's last line.
// Measured per run: process start to that first screen, and the process's peak resident
// size; beside them, a bare read of the same file (the floor) and the same process on a
// one-line log (what Qt itself costs), all in one run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QScrollBar>

#include "logpane/LogView.h"
#include "logpane/LogpaneWindow.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Milliseconds as a double: a two-second duration gives 2000.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes a copy, so the caller's runs keep their order; an empty list gives 0, and an odd count
// gives the middle value.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Ends the big log and is the whole of the small one; the viewer process compares its last visible
// line with it.
const char* const kLastLine = "999999  365:23:59:59.999999  End of the bench log";

// Lines shaped like the suite's own logs, CR LF ended.
void WriteLog(const fs::path& file, long long bytes) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) {
        std::perror("bench log");
        std::exit(2);
    }
    std::vector<char> buf(1 << 20);
    std::setvbuf(f, buf.data(), _IOFBF, buf.size());
    long long written = 0;
    char line[256];
    for (unsigned n = 0; written < bytes; ++n) {
        // The time of year comes from n taken as milliseconds: n = 3723004 gives day 001,
        // 01:02:03, with 004000 as the six-digit fraction.
        const int len =
            std::snprintf(line, sizeof line,
                          "%06u  %03u:%02u:%02u:%02u.%06u  Sniff step %u: device [%02x:%02x.%u] "
                          "config dword %u = %08X\r\n",
                          n % 1000000, 1 + n / 86400000 % 365, n / 3600000 % 24, n / 60000 % 60, n / 1000 % 60,
                          n % 1000 * 1000, n, n % 97, n % 32, n % 8, n % 64, n * 2654435761u);
        std::fwrite(line, 1, size_t(len), f);
        written += len;
    }
    std::fprintf(f, "%s\r\n", kLastLine);
    if (std::fclose(f) != 0) {
        std::perror("bench log");
        std::exit(2);
    }
}

// The floor: opening the file and counting its newlines with a 1 MiB read buffer and memchr, with
// no other work.
double BareReadMs(const fs::path& file) {
    const auto t0 = Clock::now();
    const int fd = ::open(file.c_str(), O_RDONLY);
    std::vector<char> buf(1 << 20);
    long long lines = 0;
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;)
        for (const char* p = buf.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', size_t(buf.data() + n - p)))); ++p)
            ++lines;
    ::close(fd);
    if (lines == 0) std::fputs("bare read found no lines\n", stderr);
    return Ms(Clock::now() - t0);
}

struct ChildRun {
    bool ok = false;
    double screenMs = 0;  // process start to the last line on screen
    double windowMs = 0;  // window constructed to the last line on screen
    double peakMb = 0;
};

ChildRun RunViewer(const fs::path& file, const char* lastLine) {
    int out[2];
    if (::pipe(out) != 0) return {};
    // Taken before the fork, so screenMs also covers the fork, the exec and Qt's start-up.
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        const int devnull = ::open("/dev/null", O_WRONLY);  // Qt's start-up chatter; failures show on stdout
        if (devnull >= 0) ::dup2(devnull, STDERR_FILENO);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl("/proc/self/exe", "bench_logpane", "--open", file.c_str(), lastLine, nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    ChildRun run;
    char text[256] = {};
    size_t got = 0;
    // Reads until a newline arrives or 255 bytes are held, keeping the last byte as the string's
    // terminating zero.
    for (ssize_t n; got < sizeof text - 1 && (n = ::read(out[0], text + got, sizeof text - 1 - got)) > 0;) {
        got += size_t(n);
        if (std::memchr(text, '\n', got)) {
            // The child prints its report only after the last line is on screen, so this moment
            // marks the first screen.
            run.screenMs = Ms(Clock::now() - t0);
            break;
        }
    }
    ::close(out[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    int ok = 0;
    // Passes only if both fields parse, the child reported 1 and it exited normally with status 0.
    run.ok = std::sscanf(text, "ok %d window_ms %lf", &ok, &run.windowMs) == 2 && ok == 1 && WIFEXITED(status) &&
             WEXITSTATUS(status) == 0;
    if (!run.ok) std::fprintf(stderr, "viewer run failed: \"%s\", status %d\n", text, status);
    // wait4's ru_maxrss is the child's peak resident size.
    run.peakMb = double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    return run;
}

// The measured process: opens the log and waits until its last line is on screen.
int OpenInViewer(int argc, char** argv) {
    QApplication app(argc, argv);
    // Starts after QApplication is built, so windowMs leaves out Qt's own start-up.
    const auto t0 = Clock::now();
    logpane::LogpaneWindow window(QString::fromLocal8Bit(argv[2]));
    window.show();
    while (window.Loading()) QCoreApplication::processEvents();
    auto* view = window.findChild<logpane::LogView*>("MemoLog");
    // repaint() paints at once, so the screen is drawn before the clock stops.
    view->viewport()->repaint();
    const double ms = Ms(Clock::now() - t0);
    // QList::value gives an empty string for an index out of range, so a view showing no lines
    // fails the check.
    const bool ok = view->AtEnd() && view->VisibleLines().value(view->VisibleLines().size() - 1) == argv[3];
    std::printf("ok %d window_ms %.1f\n", ok ? 1 : 0, ms);
    // Flushes so the parent can read the report while this process is still running.
    std::fflush(stdout);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--open") == 0) return OpenInViewer(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const long long megabytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 110;

    std::string tmpl = (fs::temp_directory_path() / "logpane-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path dir = tmpl;
    const fs::path big = dir / "Slotscan_1430.Log", small = dir / "One_line.Log";
    WriteLog(big, megabytes << 20);
    {
        std::FILE* f = std::fopen(small.c_str(), "wb");
        std::fprintf(f, "%s\r\n", kLastLine);
        std::fclose(f);
    }
    const double fileMb = double(fs::file_size(big)) / (1 << 20);
    std::printf("log: %.1f MiB, %s\n", fileMb, big.c_str());

    std::vector<double> bare, screen, window, peak, smallScreen, smallPeak;
    bool allOk = true;
    // Each run reads the big file bare, then opens the big and the small log, so all three see the
    // same machine load.
    for (int i = 0; i < runs; ++i) {
        bare.push_back(BareReadMs(big));
        const ChildRun r = RunViewer(big, kLastLine);
        const ChildRun s = RunViewer(small, kLastLine);
        allOk = allOk && r.ok && s.ok;
        screen.push_back(r.screenMs);
        window.push_back(r.windowMs);
        peak.push_back(r.peakMb);
        smallScreen.push_back(s.screenMs);
        smallPeak.push_back(s.peakMb);
    }
    fs::remove_all(dir);

    const double worstScreen = *std::max_element(screen.begin(), screen.end());
    const double worstPeak = *std::max_element(peak.begin(), peak.end());
    std::printf("bare read of the file (floor):          median %7.1f ms\n", Median(bare));
    std::printf("one-line log, process to first screen:  median %7.1f ms, peak resident %.1f MiB\n",
                Median(smallScreen), Median(smallPeak));
    std::printf("big log, window to first screen:        median %7.1f ms\n", Median(window));
    std::printf("big log, process to first screen:       median %7.1f ms, worst %.1f ms (goal < 1000)\n",
                Median(screen), worstScreen);
    // The peak against the file size: a worst of 160 MiB on a 110 MiB file is 1.45, under the 1.5
    // goal.
    std::printf("big log, peak resident:                 median %7.1f MiB, worst %.1f MiB = %.2f x the file "
                "(goal < 1.5)\n",
                Median(peak), worstPeak, worstPeak / fileMb);
    // Both goals are judged on the worst run, not the median.
    const bool met = allOk && worstScreen < 1000 && worstPeak < 1.5 * fileMb;
    std::printf("%s (%d runs)\n", met ? "goals met" : "GOALS NOT MET", runs);
    return met ? 0 : 1;
}
