// Log throughput against a plain-mutex floor with one and four threads, and formatter speed.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "inhouse/QelBorFilesUnit.h"
#include "inhouse/QelBorPromptsUnit.h"
#include "inhouse/QelTimersUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock seconds between two steady_clock points; points 250 ms apart give 0.25.
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Counts what getline returns, so a last line without a newline still counts; a file that cannot
// be opened gives 0, and LogLoop then reports every expected line as dropped.
size_t CountLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    size_t n = 0;
    while (std::getline(in, line)) ++n;
    return n;
}

// Each line differs by thread and index, so no two writers produce the same text; both loops build
// it before taking any lock.
std::string Text(int thread, int i) {
    return "thread " + std::to_string(thread) + " Bitsync channel 1 locked, Eb/No 12.5 dB, line " + std::to_string(i);
}

// The floor: a plain mutex around the same formatted write (code, the clock's time of
// year, text, one write call per line), from `threads` threads at once.
double FloorLoop(const std::string& path, int threads, int perThread) {
    // O_TRUNC makes every round's floor file start empty, so the floor never writes into a growing
    // file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::mutex lock;
    Ctimerclass clock;
    // The clock starts before the threads are spawned, so thread start-up is timed here as it is
    // in LogLoop.
    auto t0 = Clock::now();
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            char code[16];
            for (int i = 0; i < perThread; ++i) {
                const std::string text = Text(t, i);
                std::lock_guard<std::mutex> guard(lock);
                // The code field is the thread number, six digits and two spaces: thread 3 gives
                // "000003  ".
                std::snprintf(code, sizeof code, "%06d  ", t);
                // The time, text and CR LF are joined into one string and written with one call
                // under the lock, so lines from different threads never interleave.
                std::string line = code + FormatTimeOfYearMicro(clock.Now()) + "  " + text + "\r\n";
                // A failed write stops this thread early; its remaining lines are never written.
                if (::write(fd, line.data(), line.size()) < 0) break;
            }
        });
    for (auto& w : writers) w.join();
    auto t1 = Clock::now();
    ::close(fd);
    return Seconds(t0, t1);
}

// LogMessage from `threads` threads at once; `dropped` counts lines missing from the file.
double LogLoop(const std::string& folder, int threads, int perThread, long& dropped) {
    // Opens the log for this round; the expected count below takes the start and the end together
    // to add three lines around the messages.
    LogProgramStart(false, "bench", "BenchApp", "", "BenchApp");
    auto t0 = Clock::now();
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t, perThread] {
            for (int i = 0; i < perThread; ++i) LogMessage(Text(t, i), t);
        });
    for (auto& w : writers) w.join();
    auto t1 = Clock::now();
    // Called after t1, so ending the log is not timed; the file is counted only after it returns.
    LogProgramEnd(false);
    // One thread of 100000 lines expects 100003; four threads of 25000 expect the same.
    const long expected = 3 + long(threads) * perThread;  // plus start banner, version, end banner
    // A negative result would mean the file holds more lines than expected.
    dropped = expected - static_cast<long>(CountLines(folder + "/BenchApp.Log"));
    return Seconds(t0, t1);
}

// Collected over every round for one thread count: each round's cost ratio, the best floor and log
// times, and the total of dropped lines.
struct Figures {
    std::vector<double> ratios;
    // Seconds so large that the first round's time always replaces them.
    double floor = 1e9, logged = 1e9;
    long dropped = 0;
    // Sorts in place, so afterwards ratios.front() and ratios.back() are the lowest and highest;
    // with 9 rounds index 4 is the middle one.
    double Median() {
        std::sort(ratios.begin(), ratios.end());
        return ratios[ratios.size() / 2];
    }
};

void Round(const std::string& folder, int threads, int perThread, Figures& f) {
    const double b = FloorLoop(folder + "/floor.Log", threads, perThread);
    long dropped = 0;
    const double l = LogLoop(folder, threads, perThread, dropped);
    // Above 1 means the log was slower: 0.12 s against a 0.10 s floor gives 1.2.
    f.ratios.push_back(l / b);
    f.floor = std::min(f.floor, b);
    f.logged = std::min(f.logged, l);
    f.dropped += dropped;
}

// Rates come from the best round: 100000 lines in 0.05 s print as 2000000 lines/s. The pass needs
// both the median ratio within the goal and no line dropped in any round.
bool Report(const char* title, int lines, Figures& f, double goal) {
    // Must run before the front and back are printed, since it is the sort that makes them the
    // extremes.
    const double ratio = f.Median();
    std::printf("%s, %d lines in all\n", title, lines);
    std::printf("  plain-mutex floor : %10.0f lines/s (best round)\n", lines / f.floor);
    std::printf("  LogMessage        : %10.0f lines/s (best round)\n", lines / f.logged);
    std::printf("  cost ratio        : %10.2f  median of rounds, %.2f .. %.2f  (goal <= %.2f)  %s\n", ratio,
                f.ratios.front(), f.ratios.back(), goal, ratio <= goal ? "met" : "MISSED");
    std::printf("  dropped           : %10ld  (goal 0)  %s\n", f.dropped, f.dropped == 0 ? "met" : "MISSED");
    return ratio <= goal && f.dropped == 0;
}

// Each call gets its index, so inputs vary; 0.02 s over 200000 calls gives 100 ns per call.
template <typename F>
double NsPerCall(F f, int calls) {
    auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i) f(i);
    return Seconds(t0, Clock::now()) * 1e9 / calls;
}

// Each formatter's result size is stored here, so every call's result is used.
volatile size_t sink;

}  // namespace

int main(int argc, char** argv) {
    // At least 1000 lines; an argument that is not a number gives atoi's 0 and so 1000.
    const int lines = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    // mkdtemp replaces the XXXXXX in place through data(), leaving the created folder's name in
    // pattern.
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-log-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 2;
    const std::string folder = pattern;
    // Setup failures exit with 2; missed goals exit with 1.
    if (::chdir(folder.c_str()) != 0) return 2;

    // Each round runs the floor and the log back to back, so background load on the
    // machine hits both alike; the median of the rounds' ratios is the figure.
    constexpr int Rounds = 9, Threads = 4;
    Figures one, four;
    for (int round = 0; round < Rounds; ++round) {
        Round(folder, 1, lines, one);
        // Each thread writes lines / Threads: 100001 lines give 25000 each, so the report below
        // counts 100000.
        Round(folder, Threads, lines / Threads, four);
    }
    // One thread may cost 1.2 times the floor, four threads 2.0 times.
    const bool oneMet = Report("one thread", lines, one, 1.2);
    const bool fourMet = Report("four threads", lines / Threads * Threads, four, 2.0);

    const int calls = 200000;
    std::printf("formatters (ns per call)\n");
    std::printf("  FormatHex             %7.1f\n",
                NsPerCall([](int i) { sink = FormatHex(static_cast<uint32_t>(i), 8, true).size(); }, calls));
    std::printf("  FormatBinary          %7.1f\n",
                NsPerCall([](int i) { sink = FormatBinary(static_cast<uint32_t>(i), 32).size(); }, calls));
    std::printf("  FormatFixed           %7.1f\n",
                NsPerCall([](int i) { sink = FormatFixed(i * 1.001, 16, 3).size(); }, calls));
    std::printf("  FormatExponent        %7.1f\n",
                NsPerCall([](int i) { sink = FormatExponent(i * 1.001, 5, 3).size(); }, calls));
    std::printf("  FormatTimeOfYearMicro %7.1f\n",
                NsPerCall([](int i) { sink = FormatTimeOfYearMicro(86400.0 + i * 0.37).size(); }, calls));
    std::printf("  NumberText (base 16)  %7.1f\n", NsPerCall([](int i) { sink = NumberText(16, i).size(); }, calls));
    std::printf("  ParseUnsigned         %7.1f\n", NsPerCall(
                                                       [](int i) {
                                                           uint32_t v;
                                                           sink = ParseUnsigned(std::to_string(i), v, 10);
                                                       },
                                                       calls));
    std::printf("  ParseDouble           %7.1f\n", NsPerCall(
                                                       [](int i) {
                                                           double v;
                                                           // Each input reads like "17.25e1": an integer part,
                                                           // a fraction and an exponent.
                                                           sink = ParseDouble(std::to_string(i) + ".25e1", v);
                                                       },
                                                       calls));

    // A console saves its whole setup one key at a time; each write leaves a whole file.
    {
        const std::string setup = folder + "/SETUP.RT61";
        auto s0 = Clock::now();
        // 8 channels of 40 keys make the 320 writes the report prints.
        for (int channel = 0; channel < 8; ++channel)
            for (int key = 0; key < 40; ++key)
                WriteIniInteger(setup, "Channel " + std::to_string(channel), "Key" + std::to_string(key), key * 1000);
        // The flush is inside the timed span.
        FlushSettingsFile(setup);
        auto s1 = Clock::now();
        std::printf("settings file\n  320 keys written and flushed in %.1f ms\n", Seconds(s0, s1) * 1e3);
    }

    // The log, floor and settings files all go with the folder.
    std::filesystem::remove_all(folder);
    return oneMet && fourMet ? 0 : 1;
}
