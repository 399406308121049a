#include "SimConfig.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace rt63sim {

namespace {

bool parseLong(const std::string& text, long long& out)
{
    const std::string t = trim(text);
    if (t.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 0);
    if (errno != 0 || end == t.c_str() || *end != '\0')
        return false;
    out = v;
    return true;
}

bool parseDouble(const std::string& text, double& out)
{
    const std::string t = trim(text);
    if (t.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (errno != 0 || end == t.c_str() || *end != '\0')
        return false;
    out = v;
    return true;
}

std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    std::string item;
    for (char c : text + ",") {
        if (c == ',' || c == ' ' || c == '\t' || c == ';') {
            if (!item.empty())
                items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return items;
}

class Lookup {
public:
    Lookup(const SimIni& ini, int card) : ini_(ini), card_(card) {}

    std::optional<std::string> get(const char* key) const
    {
        if (card_ >= 0) {
            if (auto v = ini_.value("Card" + std::to_string(card_ + 1), key))
                return v;
        }
        return ini_.value("Simulator", key);
    }

    template <typename T>
    void integer(const char* key, T& field, long long lo, long long hi) const
    {
        long long v = 0;
        if (auto text = get(key); text && parseLong(*text, v))
            field = static_cast<T>(std::clamp(v, lo, hi));
    }

    void optionalInteger(const char* key, std::optional<int32_t>& field) const
    {
        long long v = 0;
        if (auto text = get(key); text && parseLong(*text, v))
            field = static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    }

    void real(const char* key, double& field, double lo, double hi) const
    {
        double v = 0;
        if (auto text = get(key); text && parseDouble(*text, v))
            field = std::clamp(v, lo, hi);
    }

    void flag(const char* key, bool& field) const
    {
        if (auto text = get(key)) {
            const std::string t = toLower(trim(*text));
            if (t == "yes" || t == "true" || t == "1" || t == "on")
                field = true;
            else if (t == "no" || t == "false" || t == "0" || t == "off")
                field = false;
        }
    }

    void calls(const char* key, CallSet& field) const
    {
        if (auto text = get(key)) {
            field.names.clear();
            for (const auto& name : splitList(*text))
                field.names.insert(toLower(name));
        }
    }

    void inputs(const char* key, std::set<int32_t>& field) const
    {
        if (auto text = get(key)) {
            field.clear();
            for (const auto& item : splitList(*text)) {
                long long v = 0;
                if (parseLong(item, v))
                    field.insert(static_cast<int32_t>(v));
            }
        }
    }

private:
    const SimIni& ini_;
    int card_;
};

CardConfig readCard(const SimIni& ini, int card)
{
    const Lookup l(ini, card);
    CardConfig c;
    l.integer("Bitsyncs", c.bitsyncs, INT32_MIN, INT32_MAX);
    l.integer("SecondValue", c.secondValue, INT32_MIN, INT32_MAX);
    l.integer("MaxInputSource", c.maxInputSource, INT32_MIN, INT32_MAX);
    l.integer("OptionA", c.optionA, 0, 255);
    l.flag("LinkAnalysis", c.linkAnalysis);
    l.inputs("SignalInputs", c.signalInputs);
    l.integer("AcquireMs", c.acquireMs, 0, 3600000);
    l.integer("QuickAcquireMs", c.quickAcquireMs, 0, 3600000);
    l.real("OffsetHz", c.offsetHz, -1e12, 1e12);
    l.real("SignalVolts", c.signalVolts, -1e6, 1e6);
    l.real("EsNoDb", c.esNoDb, -1e6, 1e6);
    l.real("KnownErrorRate", c.knownErrorRate, 0.0, 1.0);
    l.real("ErrorRate", c.errorRate, 0.0, 1.0);
    l.integer("BitFaults", c.bitFaults, 0, 255);
    l.integer("CommsFaults", c.commsFaults, 0, 255);
    l.integer("PcmGenFaults", c.pcmGenFaults, 0, 255);
    l.integer("PowerFaults", c.powerFaults, 0, 255);
    l.integer("SwVersion", c.swVersion, 0, 255);
    l.optionalInteger("LockStatus", c.lockStatus);
    l.optionalInteger("IrigStatus", c.irigStatus);
    l.flag("IrigInput", c.irigInput);
    l.flag("FspOption", c.fspOption);
    l.integer("FspFrameBits", c.fspFrameBits, 1, 1LL << 40);
    l.calls("FailCalls", c.failCalls);
    l.real("FailRate", c.failRate, 0.0, 1.0);
    l.calls("SlowCalls", c.slowCalls);
    l.integer("SlowMs", c.slowMs, 0, 60000);
    l.calls("EmptyText", c.emptyText);
    l.calls("JunkText", c.junkText);
    l.calls("LongText", c.longText);
    return c;
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool CallSet::contains(const char* call) const
{
    return names.count("all") || names.count("*") || names.count(toLower(call));
}

SimConfig SimConfig::fromIni(const SimIni& ini)
{
    SimConfig config;
    const Lookup l(ini, -1);
    l.integer("Cards", config.cards, 0, 8);
    long long seed = 0;
    if (auto text = ini.value("Simulator", "Seed"); text && parseLong(*text, seed))
        config.seed = static_cast<uint32_t>(seed);
    l.integer("ClockStepMs", config.clockStepMs, 0, 3600000);
    config.global = readCard(ini, -1);
    for (int i = 0; i < config.cards; ++i)
        config.card.push_back(readCard(ini, i));
    return config;
}

std::string libraryFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&libraryFolder), &info) == 0 || !info.dli_fname)
        return {};
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash);
}

std::string findIniFile()
{
    const std::string folder = libraryFolder();
    if (!folder.empty() && fileExists(folder + "/" + kIniFileName))
        return folder + "/" + kIniFileName;
    if (fileExists(kIniFileName))
        return kIniFileName;
    return {};
}

}  // namespace rt63sim
