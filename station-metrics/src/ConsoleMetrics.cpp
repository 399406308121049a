/*
 * Builds each part of a console's metrics snapshot and hands finished snapshots to the
 * MetricsWriter created by StartUp. Due limits snapshot building to once per floored wall-clock
 * second. Begin stamps the program part. FromHistory keeps a tally per (card, channel) fed by the
 * ring samples pushed since the previous call. Due and Publish do nothing while no writer exists.
 * ShutDown publishes a final snapshot marked down and then destroys the writer.
 */
#include "stationmetrics/ConsoleMetrics.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "inhouse/QelBorFilesUnit.h"
#include "inhouse/QelBorGenUnit.h"

namespace stationmetrics {

namespace {

// The history commits a second when the next one's reading arrives: a newest sample
// older than this means the readings stopped, and its values are no longer the link's.
constexpr int64_t kStaleSeconds = 5;

// Floors toward negative infinity: -1 ms gives (-1-999)/1000 = -1, where plain division would give
// 0; 1999 ms gives 1.
int64_t FloorSecond(int64_t ms) { return ms >= 0 ? ms / 1000 : (ms - 999) / 1000; }

}  // namespace

std::string ReadMetricsFileSetting(const std::string& configFile, const std::string& folder) {
    std::string path;
    // A missing key, a failed read and an empty value all leave metrics off.
    if (!ReadIniString(configFile, kMetricsSection, kMetricsKey, path) || path.empty()) return {};
    const std::filesystem::path file(path);
    // Example: folder "/etc/station" and value "../m/x.prom" give "/etc/m/x.prom"; an absolute
    // value is returned as written.
    return file.is_absolute() ? path : (std::filesystem::path(folder) / file).lexically_normal().string();
}

ConsoleMetrics::ConsoleMetrics(std::string program, QualityKind quality, LevelKind level, WallClock clock)
    : program_(std::move(program)), quality_(quality), level_(level), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    // The start time is taken once here and reported unchanged in every snapshot.
    startSeconds_ = clock_() / 1000.0;
}

ConsoleMetrics::~ConsoleMetrics() = default;

void ConsoleMetrics::StartUp(const std::string& configFile, const std::string& folder) {
    const std::string path = ReadMetricsFileSetting(configFile, folder);
    if (path.empty()) return;
    LogInfoLine("Metrics file " + path, 0, false);
    writer_ = std::make_unique<MetricsWriter>(path, [](const std::string& line) { LogInfoLine(line, 0, false); });
}

void ConsoleMetrics::ShutDown() {
    if (!writer_) return;
    // Begin(0) with no cards added makes the final file report zero cards and no card or channel
    // samples.
    ProgramSnapshot last = Begin(0);
    last.up = false;
    writer_->Publish(std::move(last));
    // Destroying the writer right after Publish is what gets this last snapshot written before its
    // thread stops.
    writer_.reset();
}

bool ConsoleMetrics::Due() {
    if (!writer_) return false;
    const int64_t second = FloorSecond(clock_());
    // lastSecond_ starts at INT64_MIN, so the first call while on is always due.
    if (second == lastSecond_) return false;
    lastSecond_ = second;
    return true;
}

ProgramSnapshot ConsoleMetrics::Begin(int cardsFound) const {
    ProgramSnapshot snapshot;
    snapshot.program = program_;
    snapshot.quality = quality_;
    snapshot.level = level_;
    snapshot.startTimeSeconds = startSeconds_;
    snapshot.timeSeconds = clock_() / 1000.0;
    snapshot.cardsFound = cardsFound;
    return snapshot;
}

std::optional<double> ConsoleMetrics::IrigTimeOf(const linkhistory::ChannelHistory* history) {
    if (!history || history->Ring().Empty() || !history->Ring().Newest().HasIrigTime()) return std::nullopt;
    return history->Ring().Newest().IrigSecondsOfYear();
}

ChannelSnapshot ConsoleMetrics::FromHistory(const linkhistory::ChannelHistory& history) {
    // operator[] creates a zeroed tally the first time a channel is seen, so that first call
    // counts every sample still in the ring.
    Tally& tally = tallies_[{history.Card(), history.Channel()}];
    const linkhistory::HistoryRing& ring = history.Ring();
    // Samples pushed since the last call; those already overwritten are lost to the counters.
    const std::size_t fresh =
        static_cast<std::size_t>(std::min<uint64_t>(ring.Revision() - tally.revision, ring.Size()));
    tally.revision = ring.Revision();
    for (std::size_t i = ring.Size() - fresh; i < ring.Size(); ++i) {
        const linkhistory::HistorySample& sample = ring.At(i);
        // Zeroing comes before this sample's own bits and errors are added, so the sample carrying
        // the restart opens the new run.
        if (sample.Has(linkhistory::kFlagBertRestart)) {
            ++tally.restarts;
            tally.bits = tally.errors = 0;
        }
        tally.bits += sample.bits;
        tally.errors += sample.errors;
        tally.lastBer = tally.ber.Add(sample);
    }

    ChannelSnapshot channel;
    channel.channel = history.Channel();
    channel.bits = tally.bits;
    channel.errors = tally.errors;
    channel.restarts = tally.restarts;
    // Counters are reported even with an empty ring, but sampled stays false and the reading
    // fields keep their defaults.
    if (ring.Empty()) return channel;
    const linkhistory::HistorySample& newest = ring.Newest();
    // Example: now at second 1000 and newest hostSecond 994 gives 6 > 5, so it is stale; 995 would
    // still be shown.
    if (FloorSecond(clock_()) - static_cast<int64_t>(newest.hostSecond) > kStaleSeconds) return channel;
    channel.sampled = true;
    channel.lockState = static_cast<int>(newest.lock);
    channel.locked = linkhistory::IsLocked(newest.lock);
    if (newest.HasEbNo()) channel.qualityDb = newest.EbNoDb();
    if (newest.HasAgc()) channel.levelVolts = newest.AgcVolts();
    channel.testRunning = newest.Has(linkhistory::kFlagBertActive);
    // lastBer changes only when fresh samples arrived, so without new samples the previous ratios
    // repeat.
    channel.berInterval = tally.lastBer.interval;
    channel.berRun = tally.lastBer.cumulative;
    return channel;
}

void ConsoleMetrics::Publish(ProgramSnapshot snapshot) {
    if (writer_) writer_->Publish(std::move(snapshot));
}

}  // namespace stationmetrics
