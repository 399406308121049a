#pragma once
// What both consoles' metrics share: the configuration key, the once-a-second pace, the
// writer, and each channel's part of the snapshot taken from its link history (the
// readings the history recorded, never a device call of its own).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "MetricsSnapshot.h"
#include "MetricsWriter.h"
#include "linkhistory/BerMath.h"
#include "linkhistory/ChannelHistory.h"

namespace stationmetrics {

inline constexpr const char* kMetricsSection = "CommonArea";
inline constexpr const char* kMetricsKey = "MetricsFile";

// The MetricsFile path of a configuration file, relative ones taken from `folder`;
// empty when the key is absent or empty (metrics off).
std::string ReadMetricsFileSetting(const std::string& configFile, const std::string& folder);

class ConsoleMetrics {
public:
    using WallClock = std::function<int64_t()>;  // ms since 1970-01-01 UTC

    // An empty clock is the system clock.
    ConsoleMetrics(std::string program, QualityKind quality, LevelKind level, WallClock clock = {});
    ~ConsoleMetrics();

    // Start-up: on when the configuration names a file (logged with its path).
    void StartUp(const std::string& configFile, const std::string& folder);
    // Exit: the file says the console is down (up 0, no card), then the writer stops.
    void ShutDown();
    bool On() const { return writer_ != nullptr; }
    const MetricsWriter* Writer() const { return writer_.get(); }

    // True once per wall-clock second while on: the console then builds a snapshot.
    bool Due();
    // The program's part, stamped now.
    ProgramSnapshot Begin(int cardsFound) const;
    // The channel's part from its history; the counters follow every sample recorded
    // since the last call.
    ChannelSnapshot FromHistory(const linkhistory::ChannelHistory& history);
    // The card's IRIG time as its newest sample has it; none without one.
    static std::optional<double> IrigTimeOf(const linkhistory::ChannelHistory* history);
    void Publish(ProgramSnapshot snapshot);

private:
    struct Tally {
        uint64_t revision = 0;  // ring samples seen
        uint64_t bits = 0, errors = 0, restarts = 0;
        linkhistory::BerAccumulator ber;
        linkhistory::BerPoint lastBer;
    };

    std::string program_;
    QualityKind quality_;
    LevelKind level_;
    WallClock clock_;
    double startSeconds_;
    int64_t lastSecond_ = INT64_MIN;
    std::map<std::pair<int, int>, Tally> tallies_;
    std::unique_ptr<MetricsWriter> writer_;
};

}  // namespace stationmetrics
