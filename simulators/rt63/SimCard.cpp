#include "SimCard.h"

#include <algorithm>
#include <cmath>

namespace rt63sim {

namespace {

constexpr int32_t kMinBitRate = 50;
constexpr int32_t kMaxBitRate = 45000000;
constexpr double kQualityThresholdDb = 5.0;

// Bi-phase codes run the card's loop at twice the bit rate.
bool isBiphase(int32_t inputCode)
{
    return (inputCode >= 3 && inputCode <= 5) || inputCode == 11;
}

}  // namespace

SimCard::SimCard(const CardConfig& config, uint32_t seed) : config_(config), rng_(seed) {}

bool SimCard::loadSetup(const devapi::Rt63BitsyncSetup& setup, int64_t now)
{
    if (setup.Model < 0 || setup.Model > 6 || setup.InputSource < 0 || setup.InputSource > 12 ||
        setup.InputCode < 0 || setup.InputCode > 31 || setup.OutputCode < 0 || setup.OutputCode > 18 ||
        setup.LoopBandwidth < -1 || setup.LoopBandwidth > 16 || setup.BitRate <= 0)
        return false;
    advance(now);
    const bool wasTesting = berOn();
    setup_ = setup;
    loaded_ = true;
    quickReact_ = setup.QuickReactMode != 0;
    loadedAt_ = now;
    // Reprogramming makes the loop reacquire, so the pattern correlator loses sync.
    if (wasTesting && berOn() && patternSynced_)
        syncLostSinceStart_ = true;
    patternSynced_ = false;
    if (!wasTesting && berOn()) {
        bits_ = errors_ = 0;
        bitCarry_ = errorCarry_ = 0.0;
        syncLostSinceStart_ = false;
    }
    return true;
}

void SimCard::setQuickReact(bool on, int64_t now)
{
    advance(now);
    quickReact_ = on;
}

bool SimCard::hasSignal() const
{
    const int32_t input = setup_.InputSource;
    return loaded_ && input <= config_.maxInputSource && config_.signalInputs.count(input) != 0;
}

bool SimCard::rateSupported() const
{
    int64_t max = (setup_.Model == 0 || setup_.Model == 3) ? 25000000 : 10000000;
    if (isBiphase(setup_.InputCode))
        max /= 2;
    return setup_.BitRate >= kMinBitRate && setup_.BitRate <= std::min<int64_t>(max, kMaxBitRate);
}

int64_t SimCard::lockAt() const
{
    return loadedAt_ + (quickReact_ ? config_.quickAcquireMs : config_.acquireMs);
}

bool SimCard::locked(int64_t now) const
{
    return hasBitsync() && hasSignal() && rateSupported() && now >= lockAt();
}

void SimCard::advance(int64_t now)
{
    if (now <= advancedTo_)
        return;
    const int64_t from = advancedTo_;
    advancedTo_ = now;
    if (!hasBitsync() || !hasSignal() || !rateSupported())
        return;
    const int64_t start = std::max(from, lockAt());
    if (now <= start)
        return;
    const double bits = static_cast<double>(setup_.BitRate) * static_cast<double>(now - start) / 1000.0;
    if (fspMode_)
        fspBits_ += bits;
    if (!berOn())
        return;
    patternSynced_ = true;
    bitCarry_ += bits;
    const double wholeBits = std::floor(bitCarry_);
    bitCarry_ -= wholeBits;
    bits_ += static_cast<uint64_t>(wholeBits);
    const double rate = config_.errorRate + (setup_.KnownErrorMode ? config_.knownErrorRate : 0.0);
    errorCarry_ += wholeBits * rate;
    const double wholeErrors = std::floor(errorCarry_);
    errorCarry_ -= wholeErrors;
    errors_ += static_cast<uint64_t>(wholeErrors);
}

double SimCard::noise(double amplitude)
{
    const double unit = static_cast<double>(rng_() >> 8) / static_cast<double>(1u << 24);  // [0, 1)
    return (unit * 2.0 - 1.0) * amplitude;
}

int32_t SimCard::lockStatus(int64_t now)
{
    advance(now);
    if (config_.lockStatus)
        return *config_.lockStatus;
    if (!hasBitsync())
        return devapi::kRt63LockDoesNotExist;
    if (!hasSignal())
        return devapi::kRt63LockNoClockNoSignal;
    if (!locked(now))
        return devapi::kRt63LockSearch;
    return config_.esNoDb < kQualityThresholdDb ? devapi::kRt63LockLockedMarginal : devapi::kRt63LockLocked;
}

void SimCard::operationalStatus(int64_t now, uint8_t flags[4])
{
    advance(now);
    const bool isLocked = locked(now);
    flags[0] = hasSignal() ? 1 : 0;
    flags[1] = isLocked ? 1 : 0;
    flags[2] = (isLocked && config_.esNoDb >= kQualityThresholdDb) ? 1 : 0;
    flags[3] = quickReact_ ? 1 : 0;
}

void SimCard::builtInTest(int64_t now, uint8_t bytes[5])
{
    using namespace devapi::rt63bit;
    advance(now);
    const uint8_t bitGood = kOverallHealth | kPowerUpBit | kHardware | kSerial | kPowerSource | kSynchronization;
    const uint8_t commsGood = kCommsProtocol | kCommsSyntax | kCommsSemantic | kCommsOverflow;
    const uint8_t powerGood = kPowerVcc5 | kPowerPlus12 | kPowerMinus12 | kPowerPlus5Ref | kPowerMinus5Ref | kPowerPlus3v3;

    uint8_t bit = bitGood & static_cast<uint8_t>(~config_.bitFaults);
    uint8_t comms = commsGood & static_cast<uint8_t>(~config_.commsFaults);
    uint8_t power = powerGood & static_cast<uint8_t>(~config_.powerFaults);
    // Any fault elsewhere takes the overall health flag down with it.
    if ((bit | kOverallHealth | kSynchronization) != bitGood || comms != commsGood || power != powerGood)
        bit &= static_cast<uint8_t>(~kOverallHealth);

    const bool isLocked = locked(now);
    uint8_t gen = 0;
    if (isLocked)
        gen |= kGenSymbolTracker | kGenOffsetFrequency;
    if (isLocked && config_.esNoDb >= kQualityThresholdDb)
        gen |= kGenEsNoInRange;
    if (hasSignal())
        gen |= kGenSignalInRange;
    if (berOn())
        gen |= kGenLinkAnalysisActive;
    gen &= static_cast<uint8_t>(~config_.pcmGenFaults);

    bytes[0] = bit;
    bytes[1] = comms;
    bytes[2] = config_.swVersion;
    bytes[3] = gen;
    bytes[4] = power;
}

uint32_t SimCard::bitCount(int64_t now)
{
    advance(now);
    return static_cast<uint32_t>(bits_);
}

uint32_t SimCard::errorCount(int64_t now)
{
    advance(now);
    return static_cast<uint32_t>(std::min<uint64_t>(errors_, UINT32_MAX));
}

void SimCard::linkAnalysisStatus(int64_t now, uint8_t flags[3])
{
    advance(now);
    const bool synced = berOn() && patternSynced_ && locked(now);
    if (berOn() && patternSynced_ && !synced)
        syncLostSinceStart_ = true;
    flags[0] = synced ? 0 : 1;
    flags[1] = syncLostSinceStart_ ? 1 : 0;
    flags[2] = errors_ > UINT32_MAX ? 1 : 0;
}

double SimCard::offsetFrequency(int64_t now)
{
    advance(now);
    if (locked(now))
        return config_.offsetHz + noise(2.0);
    if (hasSignal())
        return config_.offsetHz + noise(500.0);  // still pulling in
    return 0.0;
}

double SimCard::signalVoltage(int64_t now)
{
    advance(now);
    if (hasSignal())
        return config_.signalVolts + noise(0.02);
    return std::abs(noise(0.02));  // noise floor
}

double SimCard::estimatedEsNo(int64_t now)
{
    advance(now);
    if (locked(now))
        return config_.esNoDb + noise(0.3);
    return noise(0.3);
}

void SimCard::setFspMode(bool on, int64_t now)
{
    advance(now);
    fspMode_ = on;
}

uint32_t SimCard::fspCount(int64_t now)
{
    advance(now);
    return static_cast<uint32_t>(static_cast<uint64_t>(fspBits_ / static_cast<double>(config_.fspFrameBits)));
}

int32_t SimCard::irigStatus() const
{
    if (config_.irigStatus)
        return *config_.irigStatus;
    if (!irig_.SourceExternal)
        return devapi::kIrigStatusRtc;
    if (config_.irigInput)
        return devapi::kIrigStatusOk;
    return irig_.FlywheelEnabled ? devapi::kIrigStatusFlywheel : devapi::kIrigStatusBusy;
}

}  // namespace rt63sim
