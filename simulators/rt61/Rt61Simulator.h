#pragma once
// The simulated cards behind the library's entry points. One instance per loaded
// library; every call takes its lock, so two calling threads are safe.
#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "deviceapi/Rt61Api.h"
#include "rt61sim/SimChannel.h"
#include "rt61sim/SimConfig.h"
#include "rt61sim/SimRandom.h"
#include "sim/SimClock.h"

namespace rt61sim {

class Rt61Simulator {
public:
    // The folder RT61SIM.INI is read from at every open.
    explicit Rt61Simulator(std::string iniFolder);

    // Waits as the configuration asks before the named call runs (outside the lock).
    void DelayIfSlow(const char* exportName);

    int32_t Open(uint8_t* unused, int32_t* cardCount, int32_t* firstPresent, int32_t* secondPresent);
    int32_t Close();
    int32_t GetIrigStatus(int32_t card, int32_t* status);
    int32_t GetIrigNowtime(int32_t card, double* secondsOfYear);
    int32_t LoadIrigSetup(int32_t card, const devapi::IrigSetup* setup);
    uint8_t ReadSignalQuality(int32_t card, int32_t channel, devapi::Rt61SignalQualityBlock* block);
    uint8_t ReadVolts(int32_t card, int32_t channel, devapi::Rt61VoltsStatus* status);
    uint8_t ReadSetupInForce(int32_t card, int32_t channel, devapi::Rt61SetupInForce* status);
    uint8_t ReadBert(int32_t card, int32_t channel, devapi::Rt61BertStatus* status);
    uint8_t ReadDetector(int32_t card, int32_t channel, devapi::Rt61DetectorStatus* status);
    uint8_t ReadGpio(int32_t card, devapi::Rt61Gpio* status);
    uint8_t SetGpio(int32_t card, const devapi::Rt61Gpio* setup);
    uint8_t SetSetup(int32_t card, int32_t channel, const devapi::Rt61BitsyncSetup* setup);

private:
    struct Card {
        devapi::Rt61Gpio gpio{};
        devapi::IrigSetup irig{};
        double irigLoadTime = 0.0;
        std::array<SimChannel, devapi::kRt61ChannelsPerCard> channel{};
    };

    // Common start of every call but open and close: advances the clock and decides
    // whether the call fails. False: the call fails.
    bool Enter(const char* exportName);
    bool CardExists(int32_t card) const;
    bool ChannelExists(int32_t card, int32_t channel) const;
    // Seconds since the open call.
    double Now() const { return clock_.ElapsedMs() / 1000.0; }
    // One line per load call when the configuration names a call log: milliseconds since
    // the open call (real time), the export, the card and the channel (-1: the card's).
    void LogLoadCall(const char* exportName, int32_t card, int32_t channel);
    Card& CardAt(int32_t card) { return cards_[static_cast<size_t>(card)]; }
    SimChannel& ChannelAt(int32_t card, int32_t channel);

    std::mutex mutex_;
    std::string iniFolder_;
    SimConfig config_;
    bool open_ = false;
    simcommon::SimClock clock_;
    std::chrono::steady_clock::time_point openedAt_{};
    SimRandom random_;
    std::array<Card, devapi::kRt61MaxReportedCards> cards_{};
};

}  // namespace rt61sim
