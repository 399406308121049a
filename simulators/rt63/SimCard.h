#pragma once
// One simulated Rt63 card: its bitsync, link analysis (bit-error-rate test), built-in
// test and IRIG reader. Not thread-safe on its own: the entry points hold the library's
// lock around every use. Times are the simulator's clock in milliseconds.
#include <cstdint>
#include <random>

#include "SimConfig.h"
#include "deviceapi/Rt63Api.h"

namespace rt63sim {

class SimCard {
public:
    // openedAt: the clock at the open call, which the lock drops count from.
    SimCard(const CardConfig& config, uint32_t seed, int64_t openedAt);

    void Configure(const CardConfig& config, int64_t openedAt);
    const CardConfig& Config() const { return config_; }
    bool HasBitsync() const { return config_.bitsyncs >= 1; }

    // False when the record cannot be programmed; the card keeps its previous setup.
    bool LoadSetup(const devapi::Rt63BitsyncSetup& setup, int64_t now);
    void SetQuickReact(bool on, int64_t now);
    const devapi::Rt63BitsyncSetup& Setup() const { return setup_; }
    bool SetupLoaded() const { return loaded_; }

    int32_t LockStatus(int64_t now);
    void OperationalStatus(int64_t now, uint8_t flags[4]);
    void BuiltInTest(int64_t now, uint8_t bytes[5]);
    uint32_t BitCount(int64_t now);
    uint32_t ErrorCount(int64_t now);
    void LinkAnalysisStatus(int64_t now, uint8_t flags[3]);
    double OffsetFrequency(int64_t now);
    double SignalVoltage(int64_t now);
    double EstimatedEsNo(int64_t now);

    void SetFspMode(bool on, int64_t now);
    uint32_t FspCount(int64_t now);

    void LoadIrigSetup(const devapi::IrigSetup& setup) { irig_ = setup; }
    int32_t IrigStatus() const;

private:
    bool HasSignal() const;
    bool RateSupported() const;
    int64_t LockAt() const;
    bool Locked(int64_t now) const;
    // In one of the lock drops: the link has faded.
    bool Faded(int64_t now) const;
    bool BerOn() const { return loaded_ && setup_.BerTestingEnabled != 0; }
    void Advance(int64_t now);
    double Noise(double amplitude);

    CardConfig config_;
    std::mt19937 rng_;
    devapi::Rt63BitsyncSetup setup_{};
    bool loaded_ = false;
    bool quickReact_ = false;
    int64_t openedAt_ = 0;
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
