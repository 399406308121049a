#pragma once
// What a console's metrics file says, taken on the GUI thread once a second and handed
// to the writer's thread as a plain value: nothing in it points back into the console.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stationmetrics {

// The card's signal-quality reading and its level reading, which name the families.
enum class QualityKind { EbNo, EsNo };
enum class LevelKind { Agc, Signal };

struct ChannelSnapshot {
    int channel = 0;                // from 0; the file counts from 1, as the windows do
    std::optional<bool> notLoaded;  // none: the console does not know
    bool sampled = false;           // a recent history sample exists; the values below are from it
    int lockState = 6;              // the history's scale: 0 no signal .. 6 unknown
    bool locked = false;
    std::optional<double> qualityDb;   // Eb/No or Es/No
    std::optional<double> levelVolts;  // AGC threshold or signal voltage
    bool testRunning = false;
    uint64_t bits = 0;  // counted since the test's counters last restarted
    uint64_t errors = 0;
    uint64_t restarts = 0;              // restarts of the counters seen since the console started
    std::optional<double> berInterval;  // the last second's errors / bits
    std::optional<double> berRun;       // over the run since the counters restarted
};

struct CardSnapshot {
    int card = 0;                       // from 0
    bool simulateMode = false;          // the console invents the values (no cards, or the operator's switch)
    std::optional<bool> simulatedCard;  // none: the console does not know
    std::optional<int32_t> irigStatus;  // none: no panel reads it
    std::optional<double> irigSecondsOfYear;
    std::vector<ChannelSnapshot> channels;  // only the channels the card has
};

struct ProgramSnapshot {
    std::string program;
    QualityKind quality = QualityKind::EbNo;
    LevelKind level = LevelKind::Agc;
    bool up = true;               // false only in the file left at a clean exit
    double startTimeSeconds = 0;  // since 1970-01-01 UTC
    double timeSeconds = 0;       // when the snapshot was taken
    int cardsFound = 0;
    std::vector<CardSnapshot> cards;
};

}  // namespace stationmetrics
