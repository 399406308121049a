// The 26 entry points of the substitute card library. Each one takes the library lock
// for its whole body, so the console's GUI thread and its polling threads never see a
// half-updated card; a slow call sleeps before taking the lock, so it never stalls the
// other thread's calls.
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

#include "SimCard.h"
#include "SimConfig.h"
#include "SimText.h"
#include "deviceapi/Rt63Api.h"
#include "platform/BriefLock.h"
#include "sim/SimClock.h"

// Gives each entry point C linkage and default visibility so dlsym finds it by its plain name even
// when the rest of the library is built with hidden visibility.
#define RT63_EXPORT extern "C" __attribute__((visibility("default")))

using devapi::IrigSetup;
using devapi::Rt63BitsyncSetup;
using namespace rt63sim;

namespace {

// Failure codes; a console only tells 0 from the rest, the README lists them.
constexpr int32_t kInjectedFailure = 1;
constexpr int32_t kNotOpen = 2;
constexpr int32_t kBadCard = 3;
constexpr int32_t kBadArgument = 4;
constexpr int32_t kRejectedSetup = 5;
constexpr int32_t kNoBitsync = 6;

// All process-wide simulator state; each field is read and written only with mutex held. cards
// outlives a close, so a reopen reuses the same SimCard objects.
struct Library {
    std::mutex mutex;
    bool open = false;
    SimConfig config;
    std::vector<std::unique_ptr<SimCard>> cards;
    simcommon::SimClock clock;
    // Reseeded on each Open, so with Seed set in the INI the sequence of random failures repeats
    // from every open.
    std::mt19937 faultRng;

    // The card model counts in whole milliseconds.
    int64_t NowMs() const { return static_cast<int64_t>(std::floor(clock.NowMs())); }
};

// A function-local static, built on first use; the language makes that initialisation safe even
// when the first calls race.
Library& TheLibrary() {
    static Library instance;
    return instance;
}

// Takes the top 24 bits of one 32-bit draw and scales them to [0, 1): a draw of 0x80000000 gives
// 0x800000 / 2^24 = 0.5, which fails only when rate is above 0.5. A rate of 0 or below returns
// before drawing, so the generator advances only for cards with a positive rate; a rate of 1 or
// more always fails. The caller must hold the library lock.
bool DrawFailure(Library& lib, double rate) {
    if (rate <= 0.0) return false;
    const double unit = static_cast<double>(lib.faultRng() >> 8) / static_cast<double>(1u << 24);
    return unit < rate;
}

void SleepMs(int64_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Card lets any in-range card through; Bitsync also makes a card without a bitsync fail with
// kNoBitsync.
enum class Needs { Card, Bitsync };

// One call that names a card: checks, the injected slowness and failures, then the
// body under the lock with the time this call sees. A failing call leaves every output
// as the caller had it.
template <typename Body>
int32_t CardCall(const char* name, int32_t card, Needs needs, Body&& body) {
    Library& lib = TheLibrary();
    // The first lock only looks up this card's delay; the sleep runs with the lock released, and
    // everything is checked again under the second lock because a Close or Open may have run
    // meanwhile.
    int64_t slowMs = 0;
    // Each window's polling thread calls at once, every second: the lock is held briefly.
    {
        const auto lock = platform::LockBriefly(lib.mutex);
        // A closed library or out-of-range card gets no delay; the checks after the second lock
        // then return its error code.
        if (lib.open && card >= 0 && card < static_cast<int32_t>(lib.cards.size())) {
            const CardConfig& c = lib.cards[static_cast<size_t>(card)]->Config();
            if (c.slowCalls.Contains(name)) slowMs = c.slowMs;
        }
    }
    SleepMs(slowMs);
    const auto lock = platform::LockBriefly(lib.mutex);
    if (!lib.open) return kNotOpen;
    if (card < 0 || card >= static_cast<int32_t>(lib.cards.size())) return kBadCard;
    SimCard& sc = *lib.cards[static_cast<size_t>(card)];
    // The clock advances once for each call that reaches a valid card of an open library, before
    // failure injection, so injected failures and kNoBitsync still move time on.
    lib.clock.Tick();
    const int64_t now = lib.NowMs();
    // A name in failCalls short-circuits the random draw, so listed calls consume no generator
    // values.
    if (sc.Config().failCalls.Contains(name) || DrawFailure(lib, sc.Config().failRate)) return kInjectedFailure;
    // Injected failures take precedence over kNoBitsync, and both over the body's own checks such
    // as a null output pointer.
    if (needs == Needs::Bitsync && !sc.HasBitsync()) return kNoBitsync;
    return body(sc, now);
}

// The three measurement texts, with the text faults a card may be told to show.
template <typename Measure>
int32_t TextCall(const char* name, int32_t card, char* text, int decimals, Measure&& measure) {
    // Needs::Bitsync, so a card without a bitsync never reaches measure.
    return CardCall(name, card, Needs::Bitsync, [&](SimCard& sc, int64_t now) {
        if (!text) return kBadArgument;
        // measure is called even when a text fault is about to replace its value.
        const double value = measure(sc, now);
        const CardConfig& c = sc.Config();
        // The faults are tried in order: emptyText wins over junkText, which wins over longText;
        // only a call in none of the lists gets the value rounded to decimals.
        if (c.emptyText.Contains(name))
            CopyText("", text);
        else if (c.junkText.Contains(name))
            CopyText(kJunkText, text);
        else if (c.longText.Contains(name))
            CopyText(FormatFullWidth(value), text);
        else
            CopyText(FormatMeasurement(value, decimals), text);
        return devapi::kRt63CallOk;
    });
}

// Open and close name no card: only the [Simulator] call list applies to them. The
// random failures spare them, so a test asking for flaky calls still gets its cards.
int32_t GlobalFaults(Library& lib, const char* name) {
    // Returns non-zero only for a name listed in the global failCalls, which lets callers test it
    // in an if with an initialiser.
    if (lib.config.global.failCalls.Contains(name)) return kInjectedFailure;
    return devapi::kRt63CallOk;
}

}  // namespace

RT63_EXPORT int32_t Rt63ApiOpen(uint8_t* unused, int32_t* cardCount, int32_t bitsyncCount[8], int32_t secondValue[8]) {
    // The INI is read afresh on every open; when no file is found a default-constructed SimIni is
    // used instead.
    const std::string path = FindIniFile();
    SimConfig config = SimConfig::FromIni(path.empty() ? simcommon::SimIni() : simcommon::SimIni::FromFile(path));
    // The open delay comes from the newly read config and is slept before taking the lock, so
    // calls from other threads are not held up by it.
    SleepMs(config.global.slowCalls.Contains(devapi::kRt63ApiOpen) ? config.global.slowMs : 0);

    Library& lib = TheLibrary();
    std::lock_guard lock(lib.mutex);
    // An INI Seed makes runs repeatable; without one each open draws a fresh seed from
    // random_device.
    const uint32_t seed = config.seed ? *config.seed : std::random_device{}();
    lib.config = std::move(config);
    lib.clock.Configure(static_cast<double>(lib.config.clockStepMs));
    const int64_t openedAt = lib.NowMs();
    lib.faultRng.seed(seed);
    // A card keeps its setup and counters across a close and reopen, as hardware does.
    lib.cards.resize(static_cast<size_t>(lib.config.cards));
    for (size_t i = 0; i < lib.cards.size(); ++i) {
        // A new card is seeded with seed + 7919 * (i + 1), wrapping in uint32_t: with seed 3, card
        // 0 gets 7922 and card 1 gets 15841.
        if (lib.cards[i])
            lib.cards[i]->Configure(lib.config.card[i], openedAt);
        else
            lib.cards[i] =
                std::make_unique<SimCard>(lib.config.card[i], seed + 7919u * static_cast<uint32_t>(i + 1), openedAt);
    }
    // An injected Open failure still leaves the new config, clock and cards in place but does not
    // set the open flag; a null cardCount is rejected after the same reconfiguration.
    if (const int32_t fault = GlobalFaults(lib, devapi::kRt63ApiOpen)) return fault;
    if (!cardCount) return kBadArgument;
    lib.open = true;
    if (unused) *unused = 1;
    *cardCount = lib.config.cards;
    // Each slot up to kRt63MaxReportedCards is written, with 0 for slots past the configured card
    // count; a null array is skipped.
    for (int i = 0; i < devapi::kRt63MaxReportedCards; ++i) {
        const bool present = i < lib.config.cards;
        if (bitsyncCount) bitsyncCount[i] = present ? lib.config.card[static_cast<size_t>(i)].bitsyncs : 0;
        if (secondValue) secondValue[i] = present ? lib.config.card[static_cast<size_t>(i)].secondValue : 0;
    }
    return devapi::kRt63CallOk;
}

RT63_EXPORT int32_t Rt63ApiClose() {
    Library& lib = TheLibrary();
    // Close uses the same two-step pattern as CardCall: read the delay under the lock, sleep
    // without it, then lock again.
    int64_t slowMs = 0;
    {
        std::lock_guard lock(lib.mutex);
        if (lib.config.global.slowCalls.Contains(devapi::kRt63ApiClose)) slowMs = lib.config.global.slowMs;
    }
    SleepMs(slowMs);
    std::lock_guard lock(lib.mutex);
    // The global fault is checked before the open flag, so a Close listed in failCalls reports
    // kInjectedFailure even when nothing is open.
    if (const int32_t fault = GlobalFaults(lib, devapi::kRt63ApiClose)) return fault;
    if (!lib.open) return kNotOpen;
    // Cards are kept, so a later Open reconfigures them rather than creating them anew.
    lib.open = false;
    return devapi::kRt63CallOk;
}

RT63_EXPORT int32_t Rt63ApiGetIrigStatus(int32_t card, int32_t* status) {
    // Needs::Card, so the IRIG status is answered for a card without a bitsync too.
    return CardCall(devapi::kRt63ApiGetIrigStatus, card, Needs::Card, [&](SimCard& sc, int64_t) {
        if (!status) return kBadArgument;
        *status = sc.IrigStatus();
        return devapi::kRt63CallOk;
    });
}

RT63_EXPORT int32_t Rt63ApiGetIrigNowtime(int32_t card, double* secondsOfYear) {
    // The card is only validated and ticked; the time comes from the one shared clock, so all
    // cards read the same clock.
    return CardCall(devapi::kRt63ApiGetIrigNowtime, card, Needs::Card, [&](SimCard&, int64_t) {
        if (!secondsOfYear) return kBadArgument;
        *secondsOfYear = TheLibrary().clock.SecondsOfYear();
        return devapi::kRt63CallOk;
    });
}

RT63_EXPORT int32_t Rt63ApiLoadIrigSetup(int32_t card, const IrigSetup* setup) {
    return CardCall(devapi::kRt63ApiLoadIrigSetup, card, Needs::Card, [&](SimCard& sc, int64_t) {
        if (!setup) return kBadArgument;
        sc.LoadIrigSetup(*setup);
        return devapi::kRt63CallOk;
    });
}

RT63_EXPORT int32_t Rt63ApiGetBitsyncMaxInputSource(int32_t card, int32_t* maxInputSource) {
    return CardCall(devapi::kRt63ApiGetBitsyncMaxInputSource, card, Needs::Card, [&](SimCard& sc, int64_t) {
        if (!maxInputSource) return kBadArgument;
        *maxInputSource = sc.Config().maxInputSource;
        return devapi::kRt63CallOk;
    });
}

RT63_EXPORT int32_t Rt63ApiGetBitsyncStatus(int32_t card, int32_t* lockStatus) {
    // A card without a bitsync still answers, with "does not exist".
    return CardCall(devapi::kRt63ApiGetBitsyncStatus, card, Needs::Card, [&](SimCard& sc, int64_t now) {
        if (!lockStatus) return kBadArgument;
        *lockStatus = sc.LockStatus(now);
        return devapi::kRt63CallOk;
    });
}

RT63_EXPORT int32_t Rt63ApiLoadBitsyncSetup(int32_t card, const Rt63BitsyncSetup* setup) {
    // A setup that SimCard::LoadSetup refuses maps to kRejectedSetup; the other failure codes come
    // from CardCall.
    return CardCall(devapi::kRt63ApiLoadBitsyncSetup, card, Needs::Bitsync, [&](SimCard& sc, int64_t now) {
        if (!setup) return kBadArgument;
        return sc.LoadSetup(*setup, now) ? devapi::kRt63CallOk : kRejectedSetup;
    });
}

RT63_EXPORT int32_t Rt63ApiGetBitsyncOptions(int32_t card, uint8_t* optionA, uint8_t* linkAnalysisFitted) {
    return CardCall(devapi::kRt63ApiGetBitsyncOptions, card, Needs::Card, [&](SimCard& sc, int64_t) {
        if (!optionA || !linkAnalysisFitted) return kBadArgument;
        *optionA = sc.Config().optionA;
        *linkAnalysisFitted = sc.Config().linkAnalysis ? 1 : 0;
        return devapi::kRt63CallOk;
    });
}

RT63_EXPORT int32_t Rt63ApiGetBitsyncProgrammedBitRate(int32_t card, int32_t* bitRate) {
    // The four programmed-value calls all read sc.Setup() and need a bitsync; they differ only in
    // the field copied out.
    return CardCall(devapi::kRt63ApiGetBitsyncProgrammedBitRate, card, Needs::Bitsync, [&](SimCard& sc, int64_t) {
        if (!bitRate) return kBadArgument;
        *bitRate = sc.Setup().BitRate;
        return devapi::kRt63CallOk;
    });
}

RT63_EXPORT int32_t Rt63ApiGetBitsyncProgrammedInputCode(int32_t card, int32_t* inputCode) {
    return CardCall(devapi::kRt63ApiGetBitsyncProgrammedInputCode, card, Needs::Bitsync, [&](SimCard& sc, int64_t) {
        if (!inputCode) return kBadArgument;
        *inputCode = sc.Setup().InputCode;
        return devapi::kRt63CallOk;
    });
}

RT63_EXPORT int32_t Rt63ApiGetBitsyncProgrammedOutputCode(int32_t card, int32_t* outputCode) {
    return CardCall(devapi::kRt63ApiGetBitsyncProgrammedOutputCode, card, Needs::Bitsync, [&](SimCard& sc, int64_t) {
        if (!outputCode) return kBadArgument;
        *outputCode = sc.Setup().OutputCode;
        return devapi::kRt63CallOk;
    });
}

RT63_EXPORT int32_t Rt63ApiGetBitsyncProgrammedLoopBw(int32_t card, int32_t* loopBandwidth) {
    return CardCall(devapi::kRt63ApiGetBitsyncProgrammedLoopBw, card, Needs::Bitsync, [&](SimCard& sc, int64_t) {
        if (!loopBandwidth) return kBadArgument;
        *loopBandwidth = sc.Setup().LoopBandwidth;
        return devapi::kRt63CallOk;
    });
}

RT63_EXPORT int32_t Rt63ApiGetBitSyncOperationalStatus(int32_t card, uint8_t* flag0, uint8_t* flag1, uint8_t* flag2,
                                                       uint8_t* flag3) {
    return CardCall(devapi::kRt63ApiGetBitSyncOperationalStatus, card, Needs::Bitsync, [&](SimCard& sc, int64_t now) {
        if (!flag0 || !flag1 || !flag2 || !flag3) return kBadArgument;
        // Filled in a local array and copied out only after all four pointers passed the null
        // check.
        uint8_t flags[4];
        sc.OperationalStatus(now, flags);
        *flag0 = flags[0];
        *flag1 = flags[1];
        *flag2 = flags[2];
        *flag3 = flags[3];
        return devapi::kRt63CallOk;
    });
}

RT63_EXPORT int32_t Rt63ApiGetBIT(int32_t card, uint8_t* byte0, uint8_t* byte1, uint8_t* byte2, uint8_t* byte3,
                                  uint8_t* byte4) {
    // Needs::Card, unlike the operational status call, so the built-in test answers on a card
    // without a bitsync.
    return CardCall(devapi::kRt63ApiGetBIT, card, Needs::Card, [&](SimCard& sc, int64_t now) {
        if (!byte0 || !byte1 || !byte2 || !byte3 || !byte4) return kBadArgument;
        uint8_t bytes[5];
        sc.BuiltInTest(now, bytes);
        *byte0 = bytes[0];
        *byte1 = bytes[1];
        *byte2 = bytes[2];
        *byte3 = bytes[3];
        *byte4 = bytes[4];
        return devapi::kRt63CallOk;
    });
}

RT63_EXPORT int32_t Rt63ApiGetLinkAnalysisBitCount(int32_t card, uint32_t* bitCount) {
    return CardCall(devapi::kRt63ApiGetLinkAnalysisBitCount, card, Needs::Bitsync, [&](SimCard& sc, int64_t now) {
        if (!bitCount) return kBadArgument;
        *bitCount = sc.BitCount(now);
        return devapi::kRt63CallOk;
    });
}

RT63_EXPORT int32_t Rt63ApiGetLinkAnalysisErrorCount(int32_t card, uint32_t* errorCount) {
    return CardCall(devapi::kRt63ApiGetLinkAnalysisErrorCount, card, Needs::Bitsync, [&](SimCard& sc, int64_t now) {
        if (!errorCount) return kBadArgument;
        *errorCount = sc.ErrorCount(now);
        return devapi::kRt63CallOk;
    });
}

RT63_EXPORT int32_t Rt63ApiGetGetOffsetFrequency(int32_t card, char* text) {
    return TextCall(devapi::kRt63ApiGetGetOffsetFrequency, card, text, 3,
                    [](SimCard& sc, int64_t now) { return sc.OffsetFrequency(now); });
}

RT63_EXPORT int32_t Rt63ApiGetSignalVoltage(int32_t card, char* text) {
    return TextCall(devapi::kRt63ApiGetSignalVoltage, card, text, 3,
                    [](SimCard& sc, int64_t now) { return sc.SignalVoltage(now); });
}

RT63_EXPORT int32_t Rt63ApiGetEstimatedEsNo(int32_t card, char* text) {
    return TextCall(devapi::kRt63ApiGetEstimatedEsNo, card, text, 2,
                    [](SimCard& sc, int64_t now) { return sc.EstimatedEsNo(now); });
}

RT63_EXPORT int32_t Rt63ApiGetLinkAnalysisOperationalStatus(int32_t card, uint8_t* flag0, uint8_t* flag1,
                                                            uint8_t* flag2) {
    return CardCall(devapi::kRt63ApiGetLinkAnalysisOperationalStatus, card, Needs::Bitsync,
                    [&](SimCard& sc, int64_t now) {
                        if (!flag0 || !flag1 || !flag2) return kBadArgument;
                        uint8_t flags[3];
                        sc.LinkAnalysisStatus(now, flags);
                        *flag0 = flags[0];
                        *flag1 = flags[1];
                        *flag2 = flags[2];
                        return devapi::kRt63CallOk;
                    });
}

RT63_EXPORT int32_t Rt63ApiSetBitsyncQuickReactMode(int32_t card, uint8_t mode) {
    // Any non-zero mode turns quick-react on; with no output pointer this call never returns
    // kBadArgument.
    return CardCall(devapi::kRt63ApiSetBitsyncQuickReactMode, card, Needs::Bitsync, [&](SimCard& sc, int64_t now) {
        sc.SetQuickReact(mode != 0, now);
        return devapi::kRt63CallOk;
    });
}

RT63_EXPORT int32_t Rt63ApiGetBsEnableFspOption(int32_t card, uint8_t* fitted) {
    return CardCall(devapi::kRt63ApiGetBsEnableFspOption, card, Needs::Bitsync, [&](SimCard& sc, int64_t) {
        if (!fitted) return kBadArgument;
        *fitted = sc.Config().fspOption ? 1 : 0;
        return devapi::kRt63CallOk;
    });
}

RT63_EXPORT int32_t Rt63ApiEnableBsFspSigQualMode(int32_t card) {
    return CardCall(devapi::kRt63ApiEnableBsFspSigQualMode, card, Needs::Bitsync, [&](SimCard& sc, int64_t now) {
        // Enabling is refused with kBadArgument on a card configured without the FSP option, while
        // disabling is accepted on any bitsync card.
        if (!sc.Config().fspOption) return kBadArgument;
        sc.SetFspMode(true, now);
        return devapi::kRt63CallOk;
    });
}

RT63_EXPORT int32_t Rt63ApiDisableBsFspSigQualMode(int32_t card) {
    return CardCall(devapi::kRt63ApiDisableBsFspSigQualMode, card, Needs::Bitsync, [&](SimCard& sc, int64_t now) {
        sc.SetFspMode(false, now);
        return devapi::kRt63CallOk;
    });
}

#ifndef RT63SIM_WITHOUT_SIMULATOR_NAME
// Says what this library is, so a console names its cards simulated.
RT63_EXPORT const char* Rt63ApiSimulatorName() { return "RT63 card simulator"; }
// Checks the definition against the declared pointer type; the returned name is a string literal,
// so it stays valid while the library is loaded.
static_assert(std::is_same_v<decltype(&Rt63ApiSimulatorName), devapi::Rt63ApiSimulatorNameFn>);
#endif

#ifndef RT63SIM_WITHOUT_FSP_COUNT
// Compiled out when RT63SIM_WITHOUT_FSP_COUNT is defined, so that build exports no symbol of this
// name.
RT63_EXPORT int32_t Rt63ApiGetBsFspCount(int32_t card, uint32_t* count) {
    return CardCall(devapi::kRt63ApiGetBsFspCount, card, Needs::Bitsync, [&](SimCard& sc, int64_t now) {
        if (!count) return kBadArgument;
        *count = sc.FspCount(now);
        return devapi::kRt63CallOk;
    });
}
static_assert(std::is_same_v<decltype(&Rt63ApiGetBsFspCount), devapi::Rt63ApiGetBsFspCountFn>);
#endif

// Our definitions must keep the exact types a console binds them as.
static_assert(std::is_same_v<decltype(&Rt63ApiOpen), devapi::Rt63ApiOpenFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiClose), devapi::Rt63ApiCloseFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiGetIrigStatus), devapi::Rt63ApiGetIrigStatusFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiGetIrigNowtime), devapi::Rt63ApiGetIrigNowtimeFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiLoadIrigSetup), devapi::Rt63ApiLoadIrigSetupFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiGetBitsyncMaxInputSource), devapi::Rt63ApiGetBitsyncMaxInputSourceFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiGetBitsyncStatus), devapi::Rt63ApiGetBitsyncStatusFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiLoadBitsyncSetup), devapi::Rt63ApiLoadBitsyncSetupFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiGetBitsyncOptions), devapi::Rt63ApiGetBitsyncOptionsFn>);
static_assert(
    std::is_same_v<decltype(&Rt63ApiGetBitsyncProgrammedBitRate), devapi::Rt63ApiGetBitsyncProgrammedBitRateFn>);
static_assert(
    std::is_same_v<decltype(&Rt63ApiGetBitsyncProgrammedInputCode), devapi::Rt63ApiGetBitsyncProgrammedInputCodeFn>);
static_assert(
    std::is_same_v<decltype(&Rt63ApiGetBitsyncProgrammedOutputCode), devapi::Rt63ApiGetBitsyncProgrammedOutputCodeFn>);
static_assert(
    std::is_same_v<decltype(&Rt63ApiGetBitsyncProgrammedLoopBw), devapi::Rt63ApiGetBitsyncProgrammedLoopBwFn>);
static_assert(
    std::is_same_v<decltype(&Rt63ApiGetBitSyncOperationalStatus), devapi::Rt63ApiGetBitSyncOperationalStatusFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiGetBIT), devapi::Rt63ApiGetBITFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiGetLinkAnalysisBitCount), devapi::Rt63ApiGetLinkAnalysisBitCountFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiGetLinkAnalysisErrorCount), devapi::Rt63ApiGetLinkAnalysisErrorCountFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiGetGetOffsetFrequency), devapi::Rt63ApiGetGetOffsetFrequencyFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiGetSignalVoltage), devapi::Rt63ApiGetSignalVoltageFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiGetEstimatedEsNo), devapi::Rt63ApiGetEstimatedEsNoFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiGetLinkAnalysisOperationalStatus),
                             devapi::Rt63ApiGetLinkAnalysisOperationalStatusFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiSetBitsyncQuickReactMode), devapi::Rt63ApiSetBitsyncQuickReactModeFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiGetBsEnableFspOption), devapi::Rt63ApiGetBsEnableFspOptionFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiEnableBsFspSigQualMode), devapi::Rt63ApiEnableBsFspSigQualModeFn>);
static_assert(std::is_same_v<decltype(&Rt63ApiDisableBsFspSigQualMode), devapi::Rt63ApiDisableBsFspSigQualModeFn>);
