#pragma once
// What RT61SIM.INI asks of the simulated cards (every key is listed in README.md).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "deviceapi/Rt61Api.h"
#include "sim/SimLink.h"
#include "sim/SimSettings.h"

namespace rt61sim {

inline constexpr const char* kIniFileName = "RT61SIM.INI";
inline constexpr int32_t kMaxLockDropMs = 86'400'000;  // a day

struct CardConfig {
    int32_t firstPresent = 1;              // reported as is; 1 = the card has its bitsyncs
    int32_t secondPresent = 1;             // reported as is; 1 = second channel present
    std::array<bool, 2> externalSignal{};  // a live signal on the channel's outside inputs
    int32_t pcmSimPattern = 11;            // what the card's PCM simulator sends (pattern index)
    bool irigSignal = false;               // an IRIG time code on the external input
    bool voltageFault = false;
};

struct SimConfig {
    int32_t cards = 2;             // reported by the open call, 0..8
    std::optional<uint64_t> seed;  // absent: a fresh seed every open
    double clockStepMs = 0.0;      // > 0: simulated time moves this much per call
    double lockDelayMs = 250.0;
    double irigLockDelayMs = 1000.0;
    double forcedErrorRate = 1e-5;  // errors per bit while forced errors are on
    std::string callLog;            // file (beside the INI) that lists every load call

    simcommon::CallSet failCalls;
    double failProbability = 0.0;
    simcommon::CallSet slowCalls;
    int32_t slowCallMs = 300;
    std::optional<int32_t> irigStatus;  // reported instead of the simulated status
    std::optional<int32_t> pllLocked;   // raw lock byte instead of the simulated flag
    std::optional<double> irigNowtime;  // reported instead of the clock (may be nan)
    simcommon::LockDrop lockDrop;       // every channel's link fades on this schedule

    std::array<CardConfig, devapi::kRt61MaxReportedCards> card{};

    bool Fails(const char* exportName) const { return failCalls.Contains(exportName); }
    bool IsSlow(const char* exportName) const { return slowCalls.Contains(exportName); }
};

SimConfig LoadConfig(const std::string& iniPath);

}  // namespace rt61sim
