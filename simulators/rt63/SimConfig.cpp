/*
 * Reads simulator settings from an INI. Lookup wraps a settings reader over a card's section with
 * Simulator after it, and writes a field only when its key is present, clamping numbers into a
 * given range. FromIni reads the card count, seed and clock step, then a global CardConfig and one
 * CardConfig per card. FindIniFile looks beside the library, then in the current directory.
 */
#include "SimConfig.h"

#include <sys/stat.h>

#include <algorithm>

namespace rt63sim {

namespace {

// Values out of range are held to it (README).
class Lookup {
public:
    // Card 0 is given sections Card1 then Simulator; card -1 is given Simulator twice.
    Lookup(const simcommon::SimIni& ini, int card)
        : reader_(ini, {card >= 0 ? "Card" + std::to_string(card + 1) : "Simulator", "Simulator"}) {}

    template <typename T>
    void Integer(const char* key, T& field, int64_t lo, int64_t hi) const {
        // An absent key keeps the default; a present one is clamped, so Cards = 12 in range 0..8
        // stores 8.
        if (auto v = reader_.Integer(key)) field = static_cast<T>(std::clamp(*v, lo, hi));
    }

    void OptionalInteger(const char* key, std::optional<int32_t>& field) const {
        // Clamped to the int32 range, so an over-large value becomes INT32_MAX.
        if (auto v = reader_.Integer(key)) field = static_cast<int32_t>(std::clamp<int64_t>(*v, INT32_MIN, INT32_MAX));
    }

    void Real(const char* key, double& field, double lo, double hi) const {
        if (auto v = reader_.Real(key)) field = std::clamp(*v, lo, hi);
    }

    void Flag(const char* key, bool& field) const {
        if (auto v = reader_.Flag(key)) field = *v;
    }

    void Calls(const char* key, CallSet& field) const {
        if (auto v = reader_.Calls(key)) field = *v;
    }

    void Inputs(const char* key, std::set<int32_t>& field) const {
        // A present key replaces the whole set; items that do not parse as integers are skipped.
        if (auto text = reader_.Text(key)) {
            field.clear();
            for (const auto& item : simcommon::SplitList(*text))
                if (auto v = simcommon::ParseInteger(item)) field.insert(static_cast<int32_t>(*v));
        }
    }

private:
    simcommon::SettingsReader reader_;
};

CardConfig ReadCard(const simcommon::SimIni& ini, int card) {
    const Lookup l(ini, card);
    // Each card starts from CardConfig defaults, not from the global config.
    CardConfig c;
    l.Integer("Bitsyncs", c.bitsyncs, INT32_MIN, INT32_MAX);
    l.Integer("SecondValue", c.secondValue, INT32_MIN, INT32_MAX);
    l.Integer("MaxInputSource", c.maxInputSource, INT32_MIN, INT32_MAX);
    l.Integer("OptionA", c.optionA, 0, 255);
    l.Flag("LinkAnalysis", c.linkAnalysis);
    l.Inputs("SignalInputs", c.signalInputs);
    l.Integer("AcquireMs", c.acquireMs, 0, 3600000);
    l.Integer("QuickAcquireMs", c.quickAcquireMs, 0, 3600000);
    l.Real("OffsetHz", c.offsetHz, -1e12, 1e12);
    l.Real("SignalVolts", c.signalVolts, -1e6, 1e6);
    l.Real("EsNoDb", c.esNoDb, -1e6, 1e6);
    l.Real("KnownErrorRate", c.knownErrorRate, 0.0, 1.0);
    l.Real("ErrorRate", c.errorRate, 0.0, 1.0);
    l.Integer("BitFaults", c.bitFaults, 0, 255);
    l.Integer("CommsFaults", c.commsFaults, 0, 255);
    l.Integer("PcmGenFaults", c.pcmGenFaults, 0, 255);
    l.Integer("PowerFaults", c.powerFaults, 0, 255);
    l.Integer("SwVersion", c.swVersion, 0, 255);
    l.OptionalInteger("LockStatus", c.lockStatus);
    l.OptionalInteger("IrigStatus", c.irigStatus);
    l.Flag("IrigInput", c.irigInput);
    l.Flag("FspOption", c.fspOption);
    // Held at 1 or more so FspCount never divides by zero.
    l.Integer("FspFrameBits", c.fspFrameBits, 1, 1LL << 40);
    // Each drop timing is clamped to 0..kMaxLockDropMs.
    l.Integer("LockDropAfterMs", c.lockDrop.afterMs, 0, kMaxLockDropMs);
    l.Integer("LockDropForMs", c.lockDrop.forMs, 0, kMaxLockDropMs);
    l.Integer("LockDropEveryMs", c.lockDrop.everyMs, 0, kMaxLockDropMs);
    l.Calls("FailCalls", c.failCalls);
    l.Real("FailRate", c.failRate, 0.0, 1.0);
    l.Calls("SlowCalls", c.slowCalls);
    l.Integer("SlowMs", c.slowMs, 0, 60000);
    l.Calls("EmptyText", c.emptyText);
    l.Calls("JunkText", c.junkText);
    l.Calls("LongText", c.longText);
    return c;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

SimConfig SimConfig::FromIni(const simcommon::SimIni& ini) {
    SimConfig config;
    const Lookup l(ini, -1);
    l.Integer("Cards", config.cards, 0, 8);
    // Read straight from the Simulator section, unclamped, and converted to uint32_t.
    if (auto seed = simcommon::ParseInteger(ini.Value("Simulator", "Seed").value_or("")))
        config.seed = static_cast<uint32_t>(*seed);
    l.Integer("ClockStepMs", config.clockStepMs, 0, 3600000);
    config.global = ReadCard(ini, -1);
    // One config per card index 0..cards-1, each read with its own section first.
    for (int i = 0; i < config.cards; ++i) config.card.push_back(ReadCard(ini, i));
    return config;
}

std::string FindIniFile() {
    const std::string folder = simcommon::LibraryFolder();
    // Returns the path beside the library, else the bare name in the current directory, else an
    // empty string.
    if (!folder.empty() && FileExists(folder + "/" + kIniFileName)) return folder + "/" + kIniFileName;
    if (FileExists(kIniFileName)) return kIniFileName;
    // An empty string means neither place holds the file.
    return {};
}

}  // namespace rt63sim
