// The metrics file's work per second, alone: a four-card Rt61P snapshot formatted and
// written through the safe replace, timed over many rounds (CPU time of this process).
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "stationmetrics/MetricsText.h"
#include "stationmetrics/MetricsWriter.h"

using namespace stationmetrics;

namespace {

// Counts every thread of the process, so any work the writer does on other threads is timed too.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Four cards of two channels each, holding the same fixed values in every round.
ProgramSnapshot FourCards() {
    ProgramSnapshot s;
    s.program = "Rt61P";
    s.startTimeSeconds = 1.7e9;
    s.timeSeconds = 1.7e9 + 100;
    s.cardsFound = 4;
    for (int card = 0; card < 4; ++card) {
        CardSnapshot c;
        c.card = card;
        c.irigStatus = 5;
        c.irigSecondsOfYear = 123456.789;
        for (int channel = 0; channel < 2; ++channel) {
            ChannelSnapshot ch;
            ch.channel = channel;
            ch.notLoaded = false;
            ch.sampled = true;
            ch.lockState = 2;
            ch.locked = true;
            ch.qualityDb = 12.34;
            ch.levelVolts = 1.234;
            ch.testRunning = true;
            ch.bits = 123456789012;
            ch.errors = 1234;
            ch.restarts = 1;
            ch.berInterval = 1.2e-6;
            ch.berRun = 1.0e-8;
            c.channels.push_back(ch);
        }
        s.cards.push_back(c);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path() / "metrics-bench";
    std::filesystem::create_directories(folder);
    // owner_all leaves the folder readable, writable and searchable by its owner alone.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    const ProgramSnapshot snapshot = FourCards();
    constexpr int kRounds = 2000;

    double start = CpuSeconds();
    std::size_t bytes = 0;
    // Adding up the sizes uses each result; bytes / kRounds is then the size of one file.
    for (int i = 0; i < kRounds; ++i) bytes += MetricsText(snapshot).size();
    const double format = (CpuSeconds() - start) / kRounds;

    {
        MetricsWriter writer((folder / "station.prom").string(), nullptr);
        start = CpuSeconds();
        // Each round publishes the snapshot and then calls Drain, both inside the timed span.
        for (int i = 0; i < kRounds; ++i) {
            writer.Publish(snapshot);
            writer.Drain();
        }
    }
    // Read after the writer's block has closed, so its destruction is timed as well, spread over
    // the rounds.
    const double write = (CpuSeconds() - start) / kRounds;
    std::printf("file of %zu bytes: format %.1f us, format + write through the writer %.1f us CPU per second\n",
                bytes / kRounds, format * 1e6, write * 1e6);
    // Removes the folder even when it came from the command line.
    std::filesystem::remove_all(folder);
    return 0;
}
