#pragma once
// What RT63SIM.INI says about the simulated cards. Every per-card key is looked up in
// the card's own section ("Card1".."Card8") first and then in [Simulator], so one line
// in [Simulator] sets all cards and a card section overrides it.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/SimLink.h"
#include "sim/SimSettings.h"

namespace rt63sim {

inline constexpr const char* kIniFileName = "RT63SIM.INI";
inline constexpr int kDefaultCards = 2;
inline constexpr int64_t kMaxLockDropMs = 86'400'000;  // a day

using simcommon::CallSet;

struct CardConfig {
    int32_t bitsyncs = 1;
    int32_t secondValue = 0;
    int32_t maxInputSource = 12;
    uint8_t optionA = 0;
    bool linkAnalysis = true;
    std::set<int32_t> signalInputs{1};  // inputs with a signal on them
    int64_t acquireMs = 500;
    int64_t quickAcquireMs = 100;
    double offsetHz = 125.0;
    double signalVolts = 1.25;
    double esNoDb = 18.0;
    double knownErrorRate = 1e-3;
    double errorRate = 0.0;
    uint8_t bitFaults = 0;
    uint8_t commsFaults = 0;
    uint8_t pcmGenFaults = 0;
    uint8_t powerFaults = 0;
    uint8_t swVersion = 0x23;
    std::optional<int32_t> lockStatus;
    std::optional<int32_t> irigStatus;
    bool irigInput = true;
    bool fspOption = true;
    int64_t fspFrameBits = 8192;
    simcommon::LockDrop lockDrop;

    CallSet failCalls;
    double failRate = 0.0;
    CallSet slowCalls;
    int64_t slowMs = 300;
    CallSet emptyText;
    CallSet junkText;
    CallSet longText;
};

struct SimConfig {
    int32_t cards = kDefaultCards;  // 0..8 as the open call reports it
    std::optional<uint32_t> seed;
    int64_t clockStepMs = 0;       // 0: real time; else each call moves the clock this far
    CardConfig global;             // [Simulator] alone, for the calls that name no card
    std::vector<CardConfig> card;  // one per reported card

    static SimConfig FromIni(const simcommon::SimIni& ini);
};

// RT63SIM.INI beside the library, else in the current folder; empty if neither exists.
std::string FindIniFile();

}  // namespace rt63sim
