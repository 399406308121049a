/*
 * Implements a simulated card whose counters and readings are worked out lazily from a millisecond
 * clock. Most queries and setters first call Advance(now), which charges the time since the last
 * call with bits, bit errors and framer bits, and then derive their answer from the setup, the
 * config and that state. LoadSetup checks and stores a setup record and restarts acquisition from
 * its load time. Locked combines a present bitsync, a listed input, a supported rate, the acquire
 * delay and the configured fade windows. Readings add uniform noise from a seeded Mersenne
 * Twister, so one seed and one call order repeat exactly.
 */
#include "SimCard.h"

#include <algorithm>
#include <cmath>

namespace rt63sim {

namespace {

// Accepted bit-rate window in bits per second; RateSupported may lower the top further by model
// and code.
constexpr int32_t kMinBitRate = 50;
constexpr int32_t kMaxBitRate = 45000000;
// Configured Es/No below this splits a lock into marginal in LockStatus and clears the quality
// flags elsewhere.
constexpr double kQualityThresholdDb = 5.0;

// Bi-phase codes run the card's loop at twice the bit rate.
bool IsBiphase(int32_t inputCode) { return (inputCode >= 3 && inputCode <= 5) || inputCode == 11; }

}  // namespace

// The seed fixes the noise sequence that every reading draws from.
SimCard::SimCard(const CardConfig& config, uint32_t seed, int64_t openedAt)
    : config_(config), rng_(seed), openedAt_(openedAt) {}

// Does not Advance first, so the time since advancedTo_ is charged under the new config at the
// next call.
void SimCard::Configure(const CardConfig& config, int64_t openedAt) {
    config_ = config;
    openedAt_ = openedAt;
}

bool SimCard::LoadSetup(const devapi::Rt63BitsyncSetup& setup, int64_t now) {
    // A rejected record returns before Advance, so nothing about the card changes.
    if (setup.Model < 0 || setup.Model > 6 || setup.InputSource < 0 || setup.InputSource > 12 || setup.InputCode < 0 ||
        setup.InputCode > 31 || setup.OutputCode < 0 || setup.OutputCode > 18 || setup.LoopBandwidth < -1 ||
        setup.LoopBandwidth > 16 || setup.BitRate <= 0)
        return false;
    // Charges the elapsed time under the old setup before it is replaced.
    Advance(now);
    // Captured before the swap so a switch of BER testing from off to on can be detected.
    const bool wasTesting = BerOn();
    setup_ = setup;
    loaded_ = true;
    quickReact_ = setup.QuickReactMode != 0;
    // Restarts the acquire delay: LockAt becomes now plus acquireMs or quickAcquireMs.
    loadedAt_ = now;
    // Reprogramming makes the loop reacquire, so the pattern correlator loses sync.
    if (wasTesting && BerOn() && patternSynced_) syncLostSinceStart_ = true;
    patternSynced_ = false;
    // Counters reset only when testing turns on; reprogramming while testing stays on keeps the
    // counts.
    if (!wasTesting && BerOn()) {
        bits_ = errors_ = 0;
        bitCarry_ = errorCarry_ = 0.0;
        syncLostSinceStart_ = false;
    }
    return true;
}

// loadedAt_ is kept, so the change moves LockAt after the fact: loaded at 1000 with acquireMs 2000
// and quickAcquireMs 100, turning it on at 1500 makes lock due at 1100, already past.
void SimCard::SetQuickReact(bool on, int64_t now) {
    Advance(now);
    quickReact_ = on;
}

bool SimCard::HasSignal() const {
    const int32_t input = setup_.InputSource;
    // The source must be loaded, no higher than maxInputSource and listed in signalInputs.
    return loaded_ && input <= config_.maxInputSource && config_.signalInputs.count(input) != 0;
}

bool SimCard::RateSupported() const {
    // Model 0 or 3 allows 25,000,000 and bi-phase halves it, so model 0 with code 4 tops out at
    // 12,500,000; model 1 with code 1 tops out at 10,000,000.
    int64_t max = (setup_.Model == 0 || setup_.Model == 3) ? 25000000 : 10000000;
    if (IsBiphase(setup_.InputCode)) max /= 2;
    return setup_.BitRate >= kMinBitRate && setup_.BitRate <= std::min<int64_t>(max, kMaxBitRate);
}

int64_t SimCard::LockAt() const { return loadedAt_ + (quickReact_ ? config_.quickAcquireMs : config_.acquireMs); }

bool SimCard::Locked(int64_t now) const {
    return HasBitsync() && HasSignal() && RateSupported() && now >= LockAt() && !Faded(now);
}

// Passes the milliseconds since open to the configured drop schedule.
bool SimCard::Faded(int64_t now) const { return config_.lockDrop.Active(static_cast<double>(now - openedAt_)); }

void SimCard::Advance(int64_t now) {
    // Repeated or earlier times are ignored, so calls may share a timestamp.
    if (now <= advancedTo_) return;
    const int64_t from = advancedTo_;
    // Moves forward even without signal or rate, so a gap without lock is never charged later.
    advancedTo_ = now;
    if (!HasBitsync() || !HasSignal() || !RateSupported()) return;
    // Time before acquisition counts nothing: from 0, LockAt 500, now 1500 at 10,000 b/s gives a
    // 1000 ms span and 10,000 bits.
    const int64_t start = std::max(from, LockAt());
    if (now <= start) return;
    // Through a fade the loop coasts at the programmed rate: bits still count, frames do
    // not, and the faded Es/No makes many of the bits errors.
    const double span = static_cast<double>(now - start);
    const double fadedShare =
        config_.lockDrop.Overlap(static_cast<double>(start - openedAt_), static_cast<double>(now - openedAt_)) / span;
    const double bits = static_cast<double>(setup_.BitRate) * span / 1000.0;
    // Framer bits skip the faded share and accrue whether or not BER testing is on.
    if (fspMode_) fspBits_ += bits * (1.0 - fadedShare);
    if (!BerOn()) return;
    // The correlator loses sync in a fade that follows a spell of lock.
    if (fadedShare > 0.0 && (patternSynced_ || !Faded(start))) syncLostSinceStart_ = true;
    // Any charged span with testing on leaves the pattern synced.
    patternSynced_ = true;
    // Fractions carry over instead of being lost: 0.4 bits per call gives 0.4, 0.8, then 1 counted
    // with 0.2 carried.
    bitCarry_ += bits;
    const double wholeBits = std::floor(bitCarry_);
    bitCarry_ -= wholeBits;
    bits_ += static_cast<uint64_t>(wholeBits);
    const double rate = config_.errorRate + (setup_.KnownErrorMode ? config_.knownErrorRate : 0.0);
    // The faded rate adds the error rate at the faded Es/No and is capped at 1.
    const double fadedRate = std::min(1.0, rate + simcommon::BitErrorRate(simcommon::kFadedSignalToNoiseDb));
    // Errors are weighted by the clear and faded shares of the whole bits.
    errorCarry_ += wholeBits * (1.0 - fadedShare) * rate + wholeBits * fadedShare * fadedRate;
    const double wholeErrors = std::floor(errorCarry_);
    errorCarry_ -= wholeErrors;
    errors_ += static_cast<uint64_t>(wholeErrors);
}

double SimCard::Noise(double amplitude) {
    // The top 24 of the 32 output bits give a value in [0, 1), scaled here to [-amplitude,
    // amplitude).
    const double unit = static_cast<double>(rng_() >> 8) / static_cast<double>(1u << 24);  // [0, 1)
    return (unit * 2.0 - 1.0) * amplitude;
}

int32_t SimCard::LockStatus(int64_t now) {
    Advance(now);
    // A configured status overrides everything; otherwise the first failing condition, in this
    // order, decides.
    if (config_.lockStatus) return *config_.lockStatus;
    if (!HasBitsync()) return devapi::kRt63LockDoesNotExist;
    if (!HasSignal()) return devapi::kRt63LockNoClockNoSignal;
    if (!Locked(now)) return devapi::kRt63LockSearch;
    return config_.esNoDb < kQualityThresholdDb ? devapi::kRt63LockLockedMarginal : devapi::kRt63LockLocked;
}

void SimCard::OperationalStatus(int64_t now, uint8_t flags[4]) {
    Advance(now);
    const bool isLocked = Locked(now);
    // Flags are signal, lock, lock with good Es/No, and quick react, each 0 or 1.
    flags[0] = HasSignal() ? 1 : 0;
    flags[1] = isLocked ? 1 : 0;
    flags[2] = (isLocked && config_.esNoDb >= kQualityThresholdDb) ? 1 : 0;
    flags[3] = quickReact_ ? 1 : 0;
}

void SimCard::BuiltInTest(int64_t now, uint8_t bytes[5]) {
    using namespace devapi::rt63bit;
    Advance(now);
    const uint8_t bitGood = kOverallHealth | kPowerUpBit | kHardware | kSerial | kPowerSource | kSynchronization;
    const uint8_t commsGood = kCommsProtocol | kCommsSyntax | kCommsSemantic | kCommsOverflow;
    const uint8_t powerGood =
        kPowerVcc5 | kPowerPlus12 | kPowerMinus12 | kPowerPlus5Ref | kPowerMinus5Ref | kPowerPlus3v3;

    // Configured fault masks clear the matching good bits.
    uint8_t bit = bitGood & static_cast<uint8_t>(~config_.bitFaults);
    uint8_t comms = commsGood & static_cast<uint8_t>(~config_.commsFaults);
    uint8_t power = powerGood & static_cast<uint8_t>(~config_.powerFaults);
    // Any fault elsewhere takes the overall health flag down with it.
    if ((bit | kOverallHealth | kSynchronization) != bitGood || comms != commsGood || power != powerGood)
        bit &= static_cast<uint8_t>(~kOverallHealth);

    const bool isLocked = Locked(now);
    uint8_t gen = 0;
    if (isLocked) gen |= kGenSymbolTracker | kGenOffsetFrequency;
    if (isLocked && config_.esNoDb >= kQualityThresholdDb) gen |= kGenEsNoInRange;
    if (HasSignal()) gen |= kGenSignalInRange;
    if (BerOn()) gen |= kGenLinkAnalysisActive;
    // Configured faults clear generated status bits after they are set.
    gen &= static_cast<uint8_t>(~config_.pcmGenFaults);

    bytes[0] = bit;
    bytes[1] = comms;
    bytes[2] = config_.swVersion;
    bytes[3] = gen;
    bytes[4] = power;
}

uint32_t SimCard::BitCount(int64_t now) {
    Advance(now);
    // Truncation to 32 bits makes the reported count wrap.
    return static_cast<uint32_t>(bits_);
}

uint32_t SimCard::ErrorCount(int64_t now) {
    Advance(now);
    // Saturates at the 32-bit top instead of wrapping.
    return static_cast<uint32_t>(std::min<uint64_t>(errors_, UINT32_MAX));
}

void SimCard::LinkAnalysisStatus(int64_t now, uint8_t flags[3]) {
    Advance(now);
    const bool synced = BerOn() && patternSynced_ && Locked(now);
    // Losing lock while the pattern was synced latches the loss even outside a fade.
    if (BerOn() && patternSynced_ && !synced) syncLostSinceStart_ = true;
    // 1 here means the pattern is not synced.
    flags[0] = synced ? 0 : 1;
    flags[1] = syncLostSinceStart_ ? 1 : 0;
    flags[2] = errors_ > UINT32_MAX ? 1 : 0;
}

double SimCard::OffsetFrequency(int64_t now) {
    Advance(now);
    // Locked readings jitter by up to 2 Hz; with signal but no lock, up to 500 Hz.
    if (Locked(now)) return config_.offsetHz + Noise(2.0);
    if (HasSignal()) return config_.offsetHz + Noise(500.0);  // still pulling in
    return 0.0;
}

double SimCard::SignalVoltage(int64_t now) {
    Advance(now);
    if (HasSignal()) return config_.signalVolts + Noise(0.02);
    // Without signal the reading is the magnitude of the noise, never negative.
    return std::abs(Noise(0.02));  // noise floor
}

double SimCard::EstimatedEsNo(int64_t now) {
    Advance(now);
    if (Locked(now)) return config_.esNoDb + Noise(0.3);
    return Noise(0.3);
}

void SimCard::SetFspMode(bool on, int64_t now) {
    Advance(now);
    fspMode_ = on;
}

uint32_t SimCard::FspCount(int64_t now) {
    Advance(now);
    // Whole frames only; ReadCard holds fspFrameBits at 1 or more.
    return static_cast<uint32_t>(static_cast<uint64_t>(fspBits_ / static_cast<double>(config_.fspFrameBits)));
}

int32_t SimCard::IrigStatus() const {
    // A configured status wins, then the internal clock source, then whether external input is
    // present.
    if (config_.irigStatus) return *config_.irigStatus;
    if (!irig_.SourceExternal) return devapi::kIrigStatusRtc;
    if (config_.irigInput) return devapi::kIrigStatusOk;
    return irig_.FlywheelEnabled ? devapi::kIrigStatusFlywheel : devapi::kIrigStatusBusy;
}

}  // namespace rt63sim
