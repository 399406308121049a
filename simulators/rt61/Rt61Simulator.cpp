/*
 * Simulates RT61 cards behind the exported C calls. Each call takes mutex_ and passes Enter, which
 * requires an open simulator, ticks clock_ and applies any configured or random failure. It then
 * checks the card and channel and reads or changes the card state in cards_ and the per-channel
 * SimChannel objects. Open reloads the settings file from iniFolder_, reseeds random_,
 * reconfigures clock_ and resets every channel, so each Open starts again from the file, and calls
 * before Open or after Close fail. Load-type calls append to an optional call log before any
 * check, and time handed to channels comes from Now().
 */
#include "rt61sim/Rt61Simulator.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

namespace rt61sim {
namespace {

// IRIG calls fail with a nonzero int32. Bitsync calls return 0 for failure and 1 for success.
constexpr int32_t kIrigFailed = 1;
constexpr uint8_t kBitsyncFailed = 0;
constexpr uint8_t kBitsyncOk = 1;

}  // namespace

Rt61Simulator::Rt61Simulator(std::string iniFolder) : iniFolder_(std::move(iniFolder)) {}

void Rt61Simulator::DelayIfSlow(const char* exportName) {
    int32_t ms = 0;
    {
        std::lock_guard lock(mutex_);
        // Only the reading of the settings is locked; the sleep below runs unlocked, so one slow
        // call does not hold up the others.
        if (config_.IsSlow(exportName)) ms = config_.slowCallMs;
    }
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Callers hold mutex_. The clock ticks on each call to an open simulator, even one that then
// fails.
bool Rt61Simulator::Enter(const char* exportName) {
    if (!open_) return false;
    clock_.Tick();
    if (config_.Fails(exportName)) return false;
    // The uniform draw happens only when a probability is set, so with none set the seeded
    // sequence is not consumed here.
    return !(config_.failProbability > 0.0 && random_.Uniform() < config_.failProbability);
}

bool Rt61Simulator::CardExists(int32_t card) const { return card >= 0 && card < config_.cards; }

bool Rt61Simulator::ChannelExists(int32_t card, int32_t channel) const {
    if (!CardExists(card) || channel < 0 || channel >= devapi::kRt61ChannelsPerCard) return false;
    const CardConfig& c = config_.card[static_cast<size_t>(card)];
    // Channel 0 needs firstPresent equal to 1, and channel 1 needs both flags equal to 1.
    return c.firstPresent == 1 && (channel == 0 || c.secondPresent == 1);
}

SimChannel& Rt61Simulator::ChannelAt(int32_t card, int32_t channel) {
    // There is no range check here; callers check CardExists or ChannelExists first.
    return CardAt(card).channel[static_cast<size_t>(channel)];
}

int32_t Rt61Simulator::Open(uint8_t* unused, int32_t* cardCount, int32_t* firstPresent, int32_t* secondPresent) {
    std::lock_guard lock(mutex_);
    config_ = LoadConfig(iniFolder_ + "/" + kIniFileName);
    openedAt_ = std::chrono::steady_clock::now();
    // A seed from the file makes runs repeat, and without one each Open draws a fresh seed.
    random_.Seed(config_.seed ? *config_.seed : std::random_device{}());
    clock_.Configure(config_.clockStepMs);
    // All card state returns to its defaults, including cards past config_.cards.
    cards_ = {};
    for (int32_t i = 0; i < config_.cards; ++i) {
        const CardConfig& c = config_.card[static_cast<size_t>(i)];
        // Every card has the same channel array, so card 0's size serves for all of them.
        for (size_t ch = 0; ch < cards_[0].channel.size(); ++ch) {
            ChannelEnvironment env;
            env.externalSignal = c.externalSignal[ch];
            env.pcmSimPattern = c.pcmSimPattern;
            // Milliseconds become seconds, so 2500 ms is 2.5 s.
            env.lockDelaySeconds = config_.lockDelayMs / 1000.0;
            env.forcedErrorRate = config_.forcedErrorRate;
            env.lockDrop = config_.lockDrop;
            CardAt(i).channel[ch].Reset(env);
        }
    }
    if (unused) *unused = 0;
    // A failed Open leaves the simulator closed with a count of 0 and returns before filling the
    // presence arrays.
    if (config_.Fails(devapi::kRt61ApiOpen)) {
        open_ = false;
        if (cardCount) *cardCount = 0;
        return 1;
    }
    open_ = true;
    if (cardCount) *cardCount = config_.cards;
    // kRt61MaxReportedCards entries are written to each array, and entries past config_.cards get
    // 0.
    for (int32_t i = 0; i < devapi::kRt61MaxReportedCards; ++i) {
        const bool inUse = i < config_.cards;
        if (firstPresent) firstPresent[i] = inUse ? config_.card[static_cast<size_t>(i)].firstPresent : 0;
        if (secondPresent) secondPresent[i] = inUse ? config_.card[static_cast<size_t>(i)].secondPresent : 0;
    }
    return 0;
}

void Rt61Simulator::LogLoadCall(const char* exportName, int32_t card, int32_t channel) {
    if (config_.callLog.empty()) return;
    // A relative log path is taken against the settings folder.
    const std::string path = config_.callLog.front() == '/' ? config_.callLog : iniFolder_ + "/" + config_.callLog;
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f) return;
    // The time is real steady time since Open: 1234567 µs becomes 1234.567 ms, printed as 1234.6.
    const auto ms =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - openedAt_).count() /
        1000.0;
    // Card-wide calls log -1 as the channel.
    std::fprintf(f, "%.1f %s %d %d\n", ms, exportName, card, channel);
    std::fclose(f);
}

int32_t Rt61Simulator::Close() {
    std::lock_guard lock(mutex_);
    const bool wasOpen = open_;
    open_ = false;
    // The simulator closes even when Close reports failure, and a second Close returns 1.
    return wasOpen && !config_.Fails(devapi::kRt61ApiClose) ? 0 : 1;
}

int32_t Rt61Simulator::GetIrigStatus(int32_t card, int32_t* status) {
    std::lock_guard lock(mutex_);
    if (!Enter(devapi::kRt61ApiGetIrigStatus) || !CardExists(card) || !status) return kIrigFailed;
    // A configured status overrides the simulated one.
    if (config_.irigStatus) {
        *status = *config_.irigStatus;
        return devapi::kIrigCallOk;
    }
    const Card& c = CardAt(card);
    // An internal source gives RTC. An external source with a signal stays Busy until
    // irigLockDelayMs after the last load; with a delay of 2000 ms and a load at 10 s, it is Busy
    // until 12 s. Without a signal it gives Flywheel when that is enabled, and Busy otherwise.
    if (!c.irig.SourceExternal)
        *status = devapi::kIrigStatusRtc;
    else if (config_.card[static_cast<size_t>(card)].irigSignal)
        *status = Now() - c.irigLoadTime >= config_.irigLockDelayMs / 1000.0 ? devapi::kIrigStatusOk
                                                                             : devapi::kIrigStatusBusy;
    else
        *status = c.irig.FlywheelEnabled ? devapi::kIrigStatusFlywheel : devapi::kIrigStatusBusy;
    return devapi::kIrigCallOk;
}

int32_t Rt61Simulator::GetIrigNowtime(int32_t card, double* secondsOfYear) {
    std::lock_guard lock(mutex_);
    if (!Enter(devapi::kRt61ApiGetIrigNowtime) || !CardExists(card) || !secondsOfYear) return kIrigFailed;
    *secondsOfYear = config_.irigNowtime ? *config_.irigNowtime : clock_.SecondsOfYear();
    return devapi::kIrigCallOk;
}

int32_t Rt61Simulator::LoadIrigSetup(int32_t card, const devapi::IrigSetup* setup) {
    std::lock_guard lock(mutex_);
    // Logging comes before Enter, so rejected and failed loads appear in the log too.
    LogLoadCall(devapi::kRt61ApiLoadIrigSetup, card, -1);
    if (!Enter(devapi::kRt61ApiLoadIrigSetup) || !CardExists(card) || !setup) return kIrigFailed;
    // The format check comes after Enter, so the clock has already ticked for a rejected format.
    if (setup->SourceFormat < 0 || setup->SourceFormat >= devapi::kIrigFormatCount) return kIrigFailed;
    Card& c = CardAt(card);
    c.irig = *setup;
    c.irigLoadTime = Now();  // the reader re-acquires the time code
    return devapi::kIrigCallOk;
}

uint8_t Rt61Simulator::ReadSignalQuality(int32_t card, int32_t channel, devapi::Rt61SignalQualityBlock* block) {
    std::lock_guard lock(mutex_);
    // The requested channel must exist, but the block is filled for the whole card.
    if (!Enter(devapi::kReadRt61LaFspEsnoStatus) || !ChannelExists(card, channel) || !block) return kBitsyncFailed;
    // One read reports every channel of the card, each at its own place in the block.
    *block = devapi::Rt61SignalQualityBlock{};
    for (int32_t ch = 0; ch < devapi::kRt61ChannelsPerCard; ++ch) {
        if (!ChannelExists(card, ch)) continue;
        devapi::Rt61SignalQuality& q = block->Channel[ch];
        ChannelAt(card, ch).FillSignalQuality(q, Now());
        // The forced value applies to every reported channel.
        if (config_.pllLocked) q.PllLocked = static_cast<uint8_t>(*config_.pllLocked);
    }
    return kBitsyncOk;
}

uint8_t Rt61Simulator::ReadVolts(int32_t card, int32_t channel, devapi::Rt61VoltsStatus* status) {
    std::lock_guard lock(mutex_);
    if (!Enter(devapi::kReadRt61VoltsStatus) || !ChannelExists(card, channel) || !status) return kBitsyncFailed;
    *status = devapi::Rt61VoltsStatus{};
    // The library's own bytes: the +5, +3.3, +12 and -12 V supplies as doubles.
    const double nominal[4] = {5.0, 3.3, 12.0, -12.0};
    const bool fault = config_.card[static_cast<size_t>(card)].voltageFault;
    for (int i = 0; i < 4; ++i) {
        // The standard deviation is a third of 1% of nominal, so readings stay mostly within 1%;
        // for 5 V that is about 0.0167 V.
        double v = random_.Normal(nominal[i], 0.01 * std::abs(nominal[i]) / 3.0);
        if (fault && i == 0) v = 4.2;  // a sagging supply is what raises the fault flag
        // The four doubles go to offsets 0, 8, 16 and 24 of Reserved0.
        std::memcpy(status->Reserved0 + 8 * i, &v, sizeof v);
    }
    status->VoltageFault = fault ? 1 : 0;
    return kBitsyncOk;
}

uint8_t Rt61Simulator::ReadSetupInForce(int32_t card, int32_t channel, devapi::Rt61SetupInForce* status) {
    std::lock_guard lock(mutex_);
    if (!Enter(devapi::kReadRt61CurrentSetupStatus) || !ChannelExists(card, channel) || !status) return kBitsyncFailed;
    ChannelAt(card, channel).FillSetupInForce(*status);
    return kBitsyncOk;
}

uint8_t Rt61Simulator::ReadBert(int32_t card, int32_t channel, devapi::Rt61BertStatus* status) {
    std::lock_guard lock(mutex_);
    if (!Enter(devapi::kReadRt61RxBertStatus) || !ChannelExists(card, channel) || !status) return kBitsyncFailed;
    SimChannel& ch = ChannelAt(card, channel);
    // Advancing first makes the counts current up to this read.
    ch.Advance(Now(), random_);
    ch.FillBert(*status);
    return kBitsyncOk;
}

uint8_t Rt61Simulator::ReadDetector(int32_t card, int32_t channel, devapi::Rt61DetectorStatus* status) {
    std::lock_guard lock(mutex_);
    if (!Enter(devapi::kReadRt61ExtendedStatus) || !ChannelExists(card, channel) || !status) return kBitsyncFailed;
    ChannelAt(card, channel).FillDetector(*status, Now(), random_);
    return kBitsyncOk;
}

uint8_t Rt61Simulator::ReadGpio(int32_t card, devapi::Rt61Gpio* status) {
    std::lock_guard lock(mutex_);
    if (!Enter(devapi::kReadRt61GpioStatus) || !CardExists(card) || !status) return kBitsyncFailed;
    *status = CardAt(card).gpio;
    return kBitsyncOk;
}

uint8_t Rt61Simulator::SetGpio(int32_t card, const devapi::Rt61Gpio* setup) {
    std::lock_guard lock(mutex_);
    LogLoadCall(devapi::kSetRt61GpioSetup, card, -1);
    if (!Enter(devapi::kSetRt61GpioSetup) || !CardExists(card) || !setup) return kBitsyncFailed;
    Card& c = CardAt(card);
    c.gpio = *setup;
    const double now = Now();
    for (int32_t ch = 0; ch < devapi::kRt61ChannelsPerCard; ++ch) {
        SimChannel& channel = ChannelAt(card, ch);
        channel.Advance(now, random_);  // counts so far belong to the old routing
        // Bit ch of LoopbackBits selects loopback for that channel, so 0b10 sets it on channel 1
        // only. Every channel slot is touched, whether or not it is present.
        channel.SetLoopback((setup->LoopbackBits >> ch) & 1, now);
    }
    return kBitsyncOk;
}

uint8_t Rt61Simulator::SetSetup(int32_t card, int32_t channel, const devapi::Rt61BitsyncSetup* setup) {
    std::lock_guard lock(mutex_);
    LogLoadCall(devapi::kSetRt61Setup, card, channel);
    if (!Enter(devapi::kSetRt61Setup) || !ChannelExists(card, channel) || !setup) return kBitsyncFailed;
    // ApplySetup's result alone decides the status; the Enter and channel checks have already
    // passed.
    return ChannelAt(card, channel).ApplySetup(*setup, Now()) ? kBitsyncOk : kBitsyncFailed;
}

}  // namespace rt61sim
