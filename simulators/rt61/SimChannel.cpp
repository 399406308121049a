/*
 * Simulates one bitsync channel from the simulated time passed in as `now`, in seconds since the
 * open call. ApplySetup and SetLoopback record when the input last changed. Every query then works
 * out source, lock, fade and detector readings from that instant, the fixed environment and `now`.
 * Only Advance builds up counts: it adds bits and errors for the span since its last call, and
 * FillBert reports whatever it has built up so far. Lock drops are compared in milliseconds
 * through Ms. Random draws come from the caller's SimRandom, so the order of calls decides the
 * sequence of values.
 */
#include "rt61sim/SimChannel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace rt61sim {
namespace {

constexpr int32_t kInputPrn = 3;
constexpr int32_t kPatternUser = 18;
constexpr int32_t kPatternSpare = 19;
constexpr int32_t kMaxBitrate = 45'000'000;
constexpr int32_t kMaxBiphaseBitrate = 22'500'000;

// Wire values of the code fields: 0..14 as they are, higher indices moved up.
bool IsValidCode(int32_t code, int32_t offset) {
    // With offset 49, codes 7 and 64 pass while 15 and 76 fail; with offset 48 the upper band
    // becomes 63..74.
    return (code >= 0 && code <= 14) || (code >= 15 + offset && code <= 26 + offset);
}
// These input codes, checked before IsValidCode, choose the lower 22.5 Mb/s rate cap.
bool IsBiphaseInput(int32_t code) { return code >= 15 + 49 && code <= 24 + 49; }
bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// Clamps before rounding, so noisy draws such as -1.2 or 103.7 report 0 and 100.
int32_t Percent(double v) { return static_cast<int32_t>(std::lround(std::clamp(v, 0.0, 100.0))); }

}  // namespace

void SimChannel::Reset(const ChannelEnvironment& env) {
    *this = SimChannel{};
    env_ = env;
}

bool SimChannel::IsValidSetup(const devapi::Rt61BitsyncSetup& s) {
    // The rate limit depends on the input code, so 30 Mb/s passes with code 0 and fails with code
    // 64.
    const int32_t maxRate = IsBiphaseInput(s.PcmInputCode) ? kMaxBiphaseBitrate : kMaxBitrate;
    return InRange(s.InputImpedence, 0, 3) && InRange(s.InputSelect, 0, 3) && InRange(s.Bitrate, 10, maxRate) &&
           IsValidCode(s.PcmInputCode, 49) && IsValidCode(s.PcmOutputCode, 49) && IsValidCode(s.PcmTapeOutput, 48) &&
           InRange(s.LoopBw, 0, 7) && InRange(s.BertPatternSelect, 0, 19) &&
           InRange(s.BertUserPatLengthMinus1, 0, 31) && InRange(s.PcmOutClockPhase, 0, 3) &&
           InRange(s.TapeOutClockPhase, 0, 3);
}

bool SimChannel::ApplySetup(const devapi::Rt61BitsyncSetup& setup, double now) {
    // Validation comes first, so a refused setup leaves the previous one, its lock timing and its
    // counts untouched.
    if (!IsValidSetup(setup)) return false;
    setup_ = setup;
    loaded_ = true;
    acquireStart_ = now;  // a new setup makes the loop re-acquire and restarts the test
    lastAdvance_ = now;
    bits_ = errors_ = 0.0;
    return true;
}

void SimChannel::SetLoopback(bool on, double now) {
    if (on == loopbackBit_) return;
    const SignalSource before = Source();
    loopbackBit_ = on;
    // Only a real change of source restarts acquisition. With InputSelect 3, or with
    // Rt70PcmSimLoopback already set, toggling the bit changes nothing.
    if (Source() != before) {
        acquireStart_ = now;
        lastAdvance_ = now;
        bits_ = errors_ = 0.0;
    }
}

SignalSource SimChannel::Source() const {
    if (!loaded_) return SignalSource::None;
    // The order sets precedence. An unloaded channel has no signal, the internal generator wins,
    // loopback counts only on input 0, and otherwise the card's external flag decides.
    if (setup_.InputSelect == kInputPrn) return SignalSource::InternalPrn;
    if (setup_.InputSelect == 0 && (setup_.Rt70PcmSimLoopback != 0 || loopbackBit_)) return SignalSource::PcmSimulator;
    return env_.externalSignal ? SignalSource::External : SignalSource::None;
}

double SimChannel::Ms(double seconds) {
    // To the microsecond, so a drop starts and ends at the instant the settings name.
    return std::round(seconds * 1e6) / 1e3;
}

bool SimChannel::Faded(double now) const { return env_.lockDrop.Active(Ms(now)); }

bool SimChannel::Locked(double now) const {
    // With the default 0.25 s delay, a setup applied at 0.05 s reports lock from 0.30 s on, except
    // while a drop is active.
    return Source() != SignalSource::None && now - acquireStart_ >= env_.lockDelaySeconds && !Faded(now);
}

int32_t SimChannel::SentPattern() const {
    switch (Source()) {
    case SignalSource::InternalPrn: return setup_.BertPatternSelect;
    case SignalSource::PcmSimulator: return env_.pcmSimPattern;
    default: return -1;
    }
}

bool SimChannel::PatternMatches() const {
    const int32_t sent = SentPattern();
    // An external source gives -1 and pattern 19 never matches. So only the internal generator, or
    // the PCM simulator sending the selected pattern, can sync.
    return setup_.BertEnable != 0 && sent >= 0 && sent != kPatternSpare && sent == setup_.BertPatternSelect;
}

bool SimChannel::PatternSync(double now) const { return Locked(now) && PatternMatches(); }

double SimChannel::MeanEbNo(double now) const {
    // The faded value replaces only a live source's; with no source the 0.5 from SourceEbNo
    // stands.
    if (Source() != SignalSource::None && Faded(now)) return simcommon::kFadedSignalToNoiseDb;
    return SourceEbNo();
}

double SimChannel::SourceEbNo() const {
    switch (Source()) {
    case SignalSource::InternalPrn: return 20.0;
    case SignalSource::PcmSimulator: return 18.0;
    case SignalSource::External: return 14.0;
    default: return 0.5;
    }
}

void SimChannel::Advance(double now, SimRandom& random) {
    // Counting starts only once the loop would have locked, and never covers a span already
    // counted.
    const double from = std::max(lastAdvance_, acquireStart_ + env_.lockDelaySeconds);
    // Moved forward even when nothing is counted, so time spent without a matching pattern is
    // never counted later.
    lastAdvance_ = std::max(lastAdvance_, now);
    if (!PatternMatches() || now <= from) return;
    // Through a fade the loop coasts at the programmed rate, so bits still count, but the
    // faded Eb/No makes many of them errors.
    const double newBits = std::floor(setup_.Bitrate * (now - from));
    // The overlap in milliseconds over the span in milliseconds. A span from 1.95 s to 2.05 s with
    // a drop starting at 2000 ms is half faded.
    const double fadedShare = env_.lockDrop.Overlap(Ms(from), Ms(now)) / ((now - from) * 1000.0);
    const double fadedBits = newBits * fadedShare;
    const double forced = setup_.BertForceError ? env_.forcedErrorRate : 0.0;
    // Each part pays its own bit error rate, plus the forced rate while BertForceError is set.
    const double expected = (newBits - fadedBits) * (forced + simcommon::BitErrorRate(SourceEbNo())) +
                            fadedBits * (forced + simcommon::BitErrorRate(simcommon::kFadedSignalToNoiseDb));
    bits_ += newBits;
    // Rounded at random so the count keeps the right mean however often it is read.
    errors_ += std::floor(expected + random.Uniform());
}

void SimChannel::FillSignalQuality(devapi::Rt61SignalQuality& out, double now) const {
    out = devapi::Rt61SignalQuality{};
    const bool locked = Locked(now);
    out.PatternSync = PatternSync(now) ? 1 : 0;
    // Quality needs lock and a mean Eb/No of at least 5 dB. SignalAboveThreshold follows only the
    // source, so it stays 1 through a fade.
    out.QualityAboveThreshold = locked && MeanEbNo(now) >= 5.0 ? 1 : 0;
    out.PllLocked = locked ? 1 : 0;
    out.SignalAboveThreshold = Source() != SignalSource::None ? 1 : 0;
}

void SimChannel::FillDetector(devapi::Rt61DetectorStatus& out, double now, SimRandom& random) const {
    out = devapi::Rt61DetectorStatus{};
    const bool signal = Source() != SignalSource::None;
    const bool locked = Locked(now);
    // The spread is wider without a signal, and negative draws are clamped to zero.
    out.EbNo = std::max(0.0, random.Normal(MeanEbNo(now), signal ? 0.2 : 0.3));
    out.AgcThreshold = std::max(0.0, signal ? random.Normal(1.25, 0.01) : random.Normal(0.03, 0.005));

    // 50% stays for data with no pattern and for patterns not named below.
    double density = 50.0;
    const int32_t sent = SentPattern();
    if (sent == 0) {
        density = 0.0;
    } else if (sent == 1) {
        density = 100.0;
    } else if (sent == kPatternUser) {
        const int length = setup_.BertUserPatLengthMinus1 + 1;
        uint32_t pattern = 0;
        // Bytes shift in earliest-highest, and the top `length` bits of the word are counted;
        // length runs 1..32 after validation. For example, length 8 with a top byte of 0xF0 gives
        // 4/8 = 50%.
        for (uint8_t b : setup_.BertUserPattern) pattern = (pattern << 8) | b;
        density = 100.0 * std::popcount(pattern >> (32 - length)) / length;
    } else if (sent >= 3 && sent <= 17) {
        static const int kDegree[] = {3, 4, 5, 6, 7, 9, 10, 11, 15, 17, 18, 20, 21, 22, 23};
        const double n = kDegree[sent - 3];
        // Degree 3 gives 4/7, about 57.1%; higher degrees come ever closer to 50%.
        density = 100.0 * std::pow(2.0, n - 1) / (std::pow(2.0, n) - 1);  // a maximal sequence has one extra 1
    }
    // Unlocked readings are noise around 50% whatever the pattern, and they return before the
    // split below.
    if (!locked) {
        out.OnesDensity = Percent(random.Normal(50.0, signal ? 3.0 : 12.0));
        out.Definite0s = Percent(random.Normal(8.0, 2.0));
        out.Strong0s = Percent(random.Normal(15.0, 3.0));
        out.Definite1s = Percent(random.Normal(8.0, 2.0));
        out.Strong1s = Percent(random.Normal(15.0, 3.0));
        return;
    }
    out.OnesDensity = Percent(random.Normal(density, 0.4));
    // Each symbol is either definite, strong or weak, so the sums never exceed the share
    // of 0s and 1s the density leaves them.
    const double definiteShare = std::clamp(0.9 + (out.EbNo - 15.0) * 0.01, 0.5, 0.97);
    auto split = [&](int32_t share, int32_t& definite, int32_t& strong) {
        // Each cap is what the share leaves over, so definite plus strong never exceeds it. With
        // share 50 and 0.95, definite comes out near 48 and strong near 2.
        definite = std::min(share, Percent(share * definiteShare + random.Normal(0.0, 0.4)));
        strong = std::min(share - definite, Percent(share * (1.0 - definiteShare) * 0.8 + random.Normal(0.0, 0.3)));
    };
    split(100 - out.OnesDensity, out.Definite0s, out.Strong0s);
    split(out.OnesDensity, out.Definite1s, out.Strong1s);
}

void SimChannel::FillBert(devapi::Rt61BertStatus& out) const {
    out = devapi::Rt61BertStatus{};
    // Reports the counts as of the last Advance, or zeros while the test is off.
    if (setup_.BertEnable) {
        out.ErrorCount = errors_;
        out.BitsCounted = bits_;
    }
}

void SimChannel::FillSetupInForce(devapi::Rt61SetupInForce& out) const {
    out = devapi::Rt61SetupInForce{};
    static_assert(sizeof(setup_) <= sizeof(out.Bytes));
    // The raw bytes of the last accepted setup, all zero before any; bytes past the record stay
    // zero from the reset above.
    std::memcpy(out.Bytes, &setup_, sizeof(setup_));
}

}  // namespace rt61sim
