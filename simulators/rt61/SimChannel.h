#pragma once
// One simulated bitsync channel: where its signal comes from, when its loop locks,
// what its detector sees and what its bit-error-rate test counts.
#include <cstdint>

#include "deviceapi/Rt61Api.h"
#include "rt61sim/SimRandom.h"
#include "sim/SimLink.h"

namespace rt61sim {

// What the card around a channel supplies; fixed from the open call on.
struct ChannelEnvironment {
    bool externalSignal = false;
    int32_t pcmSimPattern = 11;
    double lockDelaySeconds = 0.25;
    double forcedErrorRate = 1e-5;
    simcommon::LockDrop lockDrop;  // in the time since the open call, as every `now` here
};

enum class SignalSource { None, InternalPrn, PcmSimulator, External };

class SimChannel {
public:
    void Reset(const ChannelEnvironment& env);

    // False (and nothing changes) when a field is outside what the card takes.
    bool ApplySetup(const devapi::Rt61BitsyncSetup& setup, double now);
    void SetLoopback(bool on, double now);

    // Brings the test counts up to now; every read calls it first.
    void Advance(double now, SimRandom& random);

    SignalSource Source() const;
    bool Locked(double now) const;
    bool PatternSync(double now) const;
    // In one of the lock drops: the link has faded.
    bool Faded(double now) const;

    void FillSignalQuality(devapi::Rt61SignalQuality& out, double now) const;
    void FillDetector(devapi::Rt61DetectorStatus& out, double now, SimRandom& random) const;
    void FillBert(devapi::Rt61BertStatus& out) const;
    void FillSetupInForce(devapi::Rt61SetupInForce& out) const;

    static bool IsValidSetup(const devapi::Rt61BitsyncSetup& setup);

private:
    static double Ms(double seconds);
    double SourceEbNo() const;  // the signal's own, unfaded
    double MeanEbNo(double now) const;
    int32_t SentPattern() const;  // -1: data with no pattern
    bool PatternMatches() const;  // the test would sync on what arrives

    ChannelEnvironment env_;
    bool loaded_ = false;
    devapi::Rt61BitsyncSetup setup_{};
    bool loopbackBit_ = false;
    double acquireStart_ = 0.0;  // the loop starts acquiring when its input changes
    double lastAdvance_ = 0.0;
    double bits_ = 0.0;
    double errors_ = 0.0;
};

}  // namespace rt61sim
