/*
 * Builds a SimConfig from the INI, starting from its defaults and overriding only keys that parse.
 * Integers are clamped into range, while reals outside their allowed range are ignored and keep
 * the default. The [Simulator], [Faults] and per-card sections are read independently, and a
 * missing section changes nothing.
 */
#include "rt61sim/SimConfig.h"

#include <algorithm>
#include <cmath>

namespace rt61sim {
namespace {

using simcommon::SettingsReader;

// Clamps in 64 bits before narrowing, so out-of-range integers clamp instead of wrapping; Cards=12
// becomes the card maximum.
int32_t Clamp(int64_t v, int32_t lo, int32_t hi) { return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi)); }

// Accepts zero but rejects negative, infinite and NaN values.
bool IsDuration(double v) { return std::isfinite(v) && v >= 0; }

SimConfig Parse(const simcommon::SimIni& ini) {
    SimConfig c;
    const SettingsReader sim(ini, {"Simulator"});
    if (auto v = sim.Integer("Cards")) c.cards = Clamp(*v, 0, devapi::kRt61MaxReportedCards);
    // A negative seed leaves it absent, the same as no key.
    if (auto v = sim.Integer("Seed"); v && *v >= 0) c.seed = static_cast<uint64_t>(*v);
    if (auto v = sim.Real("ClockStepMs"); v && IsDuration(*v)) c.clockStepMs = *v;
    if (auto v = sim.Real("LockDelayMs"); v && IsDuration(*v)) c.lockDelayMs = *v;
    if (auto v = sim.Real("IrigLockDelayMs"); v && IsDuration(*v)) c.irigLockDelayMs = *v;
    if (auto v = sim.Real("ForcedErrorRate"); v && *v >= 0 && *v <= 1) c.forcedErrorRate = *v;
    if (auto v = sim.Text("CallLog")) c.callLog = *v;

    const SettingsReader faults(ini, {"Faults"});
    if (auto v = faults.Calls("FailCalls")) c.failCalls = *v;
    if (auto v = faults.Real("FailProbability"); v && *v >= 0 && *v <= 1) c.failProbability = *v;
    if (auto v = faults.Calls("SlowCalls")) c.slowCalls = *v;
    if (auto v = faults.Integer("SlowCallMs")) c.slowCallMs = Clamp(*v, 0, 60000);
    // Clamping to the full int32 range only guards the narrowing.
    if (auto v = faults.Integer("IrigStatus")) c.irigStatus = Clamp(*v, INT32_MIN, INT32_MAX);
    if (auto v = faults.Integer("PllLocked")) c.pllLocked = Clamp(*v, 0, 255);
    // No range check here: any real, nan included, is kept as is.
    if (auto v = faults.Real("IrigNowtime")) c.irigNowtime = *v;
    // A negative value clamps to 0, so LockDropAfterMs=-5 starts the first drop at the open call.
    if (auto v = faults.Integer("LockDropAfterMs")) c.lockDrop.afterMs = Clamp(*v, 0, kMaxLockDropMs);
    if (auto v = faults.Integer("LockDropForMs")) c.lockDrop.forMs = Clamp(*v, 0, kMaxLockDropMs);
    if (auto v = faults.Integer("LockDropEveryMs")) c.lockDrop.everyMs = Clamp(*v, 0, kMaxLockDropMs);

    // One section per possible card, from Card0 upward; cards beyond the Cards count still get
    // their settings.
    for (int i = 0; i < devapi::kRt61MaxReportedCards; ++i) {
        const SettingsReader card(ini, {"Card" + std::to_string(i)});
        CardConfig& cc = c.card[static_cast<size_t>(i)];
        if (auto v = card.Integer("FirstPresent")) cc.firstPresent = Clamp(*v, INT32_MIN, INT32_MAX);
        if (auto v = card.Integer("SecondPresent")) cc.secondPresent = Clamp(*v, INT32_MIN, INT32_MAX);
        for (int ch = 0; ch < devapi::kRt61ChannelsPerCard; ++ch)
            if (auto v = card.Flag("ExternalSignal" + std::to_string(ch)))
                cc.externalSignal[static_cast<size_t>(ch)] = *v;
        // Patterns outside 0..19 are ignored rather than clamped.
        if (auto v = card.Integer("PcmSimPattern"); v && *v >= 0 && *v <= 19)
            cc.pcmSimPattern = static_cast<int32_t>(*v);
        if (auto v = card.Flag("IrigSignal")) cc.irigSignal = *v;
        if (auto v = card.Flag("VoltageFault")) cc.voltageFault = *v;
    }
    return c;
}

}  // namespace

SimConfig LoadConfig(const std::string& iniPath) { return Parse(simcommon::SimIni::FromFile(iniPath)); }

}  // namespace rt61sim
