// Log throughput against a bare write loop, multi-thread loss, and formatter speed.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "QelBorFilesUnit.h"
#include "QelBorPromptsUnit.h"
#include "QelWinSpeakerUnit.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

size_t CountLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    size_t n = 0;
    while (std::getline(in, line)) ++n;
    return n;
}

std::string Text(int i) { return "Bitsync channel 1 locked, Eb/No 12.5 dB, line " + std::to_string(i); }

// The bare loop writes lines of the same shape (code, time stamp, text) already
// assembled, one write call each.
double BareLoop(const std::string& path, int lines) {
    std::vector<std::string> prepared;
    prepared.reserve(static_cast<size_t>(lines));
    for (int i = 0; i < lines; ++i) prepared.push_back("000000  123:10:04:05.123456  " + Text(i) + "\r\n");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto t0 = Clock::now();
    for (const auto& l : prepared)
        if (::write(fd, l.data(), l.size()) < 0) break;
    auto t1 = Clock::now();
    ::close(fd);
    return Seconds(t0, t1);
}

double LogLoop(int lines) {
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(lines));
    for (int i = 0; i < lines; ++i) texts.push_back(Text(i));
    LogProgramStart(false, "bench", "BenchApp", "", "BenchApp");
    auto t0 = Clock::now();
    for (const auto& t : texts) LogMessage(t, 0);
    auto t1 = Clock::now();
    LogProgramEnd(false);
    return Seconds(t0, t1);
}

template <typename F>
double NsPerCall(F f, int calls) {
    auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i) f(i);
    return Seconds(t0, Clock::now()) * 1e9 / calls;
}

volatile size_t sink;

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-log-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 2;
    const std::string folder = pattern;
    ::chdir(folder.c_str());

    // Each round runs the two loops back to back, so background load on the machine hits
    // both alike; the median of the rounds' ratios is the figure.
    constexpr int Rounds = 9;
    std::vector<double> ratios;
    double bare = 1e9, logged = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        double b = BareLoop(folder + "/bare.Log", lines);
        double l = LogLoop(lines);
        ratios.push_back(l / b);
        bare = std::min(bare, b);
        logged = std::min(logged, l);
    }
    std::sort(ratios.begin(), ratios.end());
    const double ratio = ratios[Rounds / 2];
    std::printf("one thread, %d lines, best of %d rounds\n", lines, Rounds);
    std::printf("  bare write loop : %10.0f lines/s\n", lines / bare);
    std::printf("  LogMessage      : %10.0f lines/s\n", lines / logged);
    std::printf("  cost ratio      : %10.2f  median of rounds, %.2f .. %.2f  (goal <= 2.50)  %s\n", ratio,
                ratios.front(), ratios.back(), ratio <= 2.5 ? "met" : "MISSED");

    constexpr int Threads = 4, PerThread = 25000;
    LogProgramStart(false, "bench", "BenchApp", "", "BenchApp");
    auto t0 = Clock::now();
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < PerThread; ++i) LogMessage("thread " + std::to_string(t) + " " + Text(i), t);
        });
    for (auto& w : writers) w.join();
    auto t1 = Clock::now();
    LogProgramEnd(false);
    const long expected = 3 + Threads * PerThread;  // plus start banner, version, end banner
    const long dropped = expected - static_cast<long>(CountLines(folder + "/BenchApp.Log"));
    std::printf("four threads x %d lines\n", PerThread);
    std::printf("  throughput      : %10.0f lines/s\n", Threads * PerThread / Seconds(t0, t1));
    std::printf("  dropped         : %10ld  (goal 0)  %s\n", dropped, dropped == 0 ? "met" : "MISSED");

    const int calls = 200000;
    std::printf("formatters (ns per call)\n");
    std::printf("  FormatHex             %7.1f\n", NsPerCall([](int i) { sink = FormatHex(static_cast<uint32_t>(i), 8, true).size(); }, calls));
    std::printf("  FormatBinary          %7.1f\n", NsPerCall([](int i) { sink = FormatBinary(static_cast<uint32_t>(i), 32).size(); }, calls));
    std::printf("  FormatFixed           %7.1f\n", NsPerCall([](int i) { sink = FormatFixed(i * 1.001, 16, 3).size(); }, calls));
    std::printf("  FormatExponent        %7.1f\n", NsPerCall([](int i) { sink = FormatExponent(i * 1.001, 5, 3).size(); }, calls));
    std::printf("  FormatTimeOfYearMicro %7.1f\n", NsPerCall([](int i) { sink = FormatTimeOfYearMicro(86400.0 + i * 0.37).size(); }, calls));
    std::printf("  NumberText (base 16)  %7.1f\n", NsPerCall([](int i) { sink = NumberText(16, i).size(); }, calls));
    std::printf("  ParseUnsigned         %7.1f\n", NsPerCall([](int i) {
                    uint32_t v;
                    sink = ParseUnsigned(std::to_string(i), v, 10);
                }, calls));
    std::printf("  ParseDouble           %7.1f\n", NsPerCall([](int i) {
                    double v;
                    sink = ParseDouble(std::to_string(i) + ".25e1", v);
                }, calls));

    // A console saves its whole setup one key at a time; each write leaves a whole file.
    {
        const std::string setup = folder + "/SETUP.RT61";
        auto s0 = Clock::now();
        for (int channel = 0; channel < 8; ++channel)
            for (int key = 0; key < 40; ++key)
                WriteIniInteger(setup, "Channel " + std::to_string(channel), "Key" + std::to_string(key), key * 1000);
        FlushSettingsFile(setup);
        auto s1 = Clock::now();
        std::printf("settings file\n  320 keys written and flushed in %.1f ms\n", Seconds(s0, s1) * 1e3);
    }

    std::filesystem::remove_all(folder);
    return (ratio <= 2.5 && dropped == 0) ? 0 : 1;
}
