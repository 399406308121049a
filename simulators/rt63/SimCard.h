#pragma once
// One simulated Rt63 card: its bitsync, link analysis (bit-error-rate test), built-in
// test and IRIG reader. Not thread-safe on its own: the entry points hold the library's
// lock around every use. Times are the simulator's clock in milliseconds.
#include <cstdint>
#include <random>

#include "Rt63Api.h"
#include "SimConfig.h"

namespace rt63sim {

class SimCard {
public:
    SimCard(const CardConfig& config, uint32_t seed);

    void configure(const CardConfig& config) { config_ = config; }
    const CardConfig& config() const { return config_; }
    bool hasBitsync() const { return config_.bitsyncs >= 1; }

    // False when the record cannot be programmed; the card keeps its previous setup.
    bool loadSetup(const devapi::Rt63BitsyncSetup& setup, int64_t now);
    void setQuickReact(bool on, int64_t now);
    const devapi::Rt63BitsyncSetup& setup() const { return setup_; }
    bool setupLoaded() const { return loaded_; }

    int32_t lockStatus(int64_t now);
    void operationalStatus(int64_t now, uint8_t flags[4]);
    void builtInTest(int64_t now, uint8_t bytes[5]);
    uint32_t bitCount(int64_t now);
    uint32_t errorCount(int64_t now);
    void linkAnalysisStatus(int64_t now, uint8_t flags[3]);
    double offsetFrequency(int64_t now);
    double signalVoltage(int64_t now);
    double estimatedEsNo(int64_t now);

    void setFspMode(bool on, int64_t now);
    uint32_t fspCount(int64_t now);

    void loadIrigSetup(const devapi::IrigSetup& setup) { irig_ = setup; }
    int32_t irigStatus() const;

private:
    bool hasSignal() const;
    bool rateSupported() const;
    int64_t lockAt() const;
    bool locked(int64_t now) const;
    bool berOn() const { return loaded_ && setup_.BerTestingEnabled != 0; }
    void advance(int64_t now);
    double noise(double amplitude);

    CardConfig config_;
    std::mt19937 rng_;
    devapi::Rt63BitsyncSetup setup_{};
    bool loaded_ = false;
    bool quickReact_ = false;
    int64_t loadedAt_ = 0;
    int64_t advancedTo_ = 0;

    // Link analysis: the card's counters are 32 bits wide; the error counter sticks at
    // its top and raises the overflow flag, the bit counter wraps.
    uint64_t bits_ = 0;
    uint64_t errors_ = 0;
    double bitCarry_ = 0.0;
    double errorCarry_ = 0.0;
    bool patternSynced_ = false;
    bool syncLostSinceStart_ = false;

    bool fspMode_ = false;
    double fspBits_ = 0.0;

    devapi::IrigSetup irig_{};
};

}  // namespace rt63sim
