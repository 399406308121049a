#include "SimConfig.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "SimIni.h"

namespace rt61sim {
namespace {

std::optional<int64_t> ToInt(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    int64_t value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<double> ToDouble(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);  // also takes "nan" and "inf"
    if (end != text->c_str() + text->size())
        return std::nullopt;
    return value;
}

std::optional<bool> ToBool(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    if (strcasecmp(text->c_str(), "YES") == 0 || *text == "1" || strcasecmp(text->c_str(), "TRUE") == 0)
        return true;
    if (strcasecmp(text->c_str(), "NO") == 0 || *text == "0" || strcasecmp(text->c_str(), "FALSE") == 0)
        return false;
    return std::nullopt;
}

std::vector<std::string> ToNames(const std::optional<std::string>& text)
{
    std::vector<std::string> names;
    if (!text)
        return names;
    std::string current;
    for (char c : *text + ",") {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!current.empty())
                names.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return names;
}

int32_t Clamp(int64_t v, int32_t lo, int32_t hi)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}

bool Listed(const std::vector<std::string>& names, const char* exportName)
{
    return std::any_of(names.begin(), names.end(), [exportName](const std::string& n) {
        return n == "*" || strcasecmp(n.c_str(), exportName) == 0;
    });
}

}  // namespace

bool SimConfig::Fails(const char* exportName) const { return Listed(failCalls, exportName); }
bool SimConfig::IsSlow(const char* exportName) const { return Listed(slowCalls, exportName); }

namespace {

SimConfig Parse(const SimIni& ini)
{
    SimConfig c;
    const char* sim = "Simulator";
    if (auto v = ToInt(ini.Value(sim, "Cards")))
        c.cards = Clamp(*v, 0, devapi::kRt61MaxReportedCards);
    if (auto v = ToInt(ini.Value(sim, "Seed")); v && *v >= 0)
        c.seed = static_cast<uint64_t>(*v);
    if (auto v = ToDouble(ini.Value(sim, "ClockStepMs")); v && std::isfinite(*v) && *v >= 0)
        c.clockStepMs = *v;
    if (auto v = ToDouble(ini.Value(sim, "LockDelayMs")); v && std::isfinite(*v) && *v >= 0)
        c.lockDelayMs = *v;
    if (auto v = ToDouble(ini.Value(sim, "IrigLockDelayMs")); v && std::isfinite(*v) && *v >= 0)
        c.irigLockDelayMs = *v;
    if (auto v = ToDouble(ini.Value(sim, "ForcedErrorRate")); v && *v >= 0 && *v <= 1)
        c.forcedErrorRate = *v;

    const char* faults = "Faults";
    c.failCalls = ToNames(ini.Value(faults, "FailCalls"));
    if (auto v = ToDouble(ini.Value(faults, "FailProbability")); v && *v >= 0 && *v <= 1)
        c.failProbability = *v;
    c.slowCalls = ToNames(ini.Value(faults, "SlowCalls"));
    if (auto v = ToInt(ini.Value(faults, "SlowCallMs")))
        c.slowCallMs = Clamp(*v, 0, 60000);
    if (auto v = ToInt(ini.Value(faults, "IrigStatus")))
        c.irigStatus = Clamp(*v, INT32_MIN, INT32_MAX);
    if (auto v = ToInt(ini.Value(faults, "PllLocked")))
        c.pllLocked = Clamp(*v, 0, 255);
    if (auto v = ToDouble(ini.Value(faults, "IrigNowtime")))
        c.irigNowtime = *v;

    for (int i = 0; i < devapi::kRt61MaxReportedCards; ++i) {
        const std::string section = "Card" + std::to_string(i);
        CardConfig& card = c.card[static_cast<size_t>(i)];
        if (auto v = ToInt(ini.Value(section, "FirstPresent")))
            card.firstPresent = Clamp(*v, INT32_MIN, INT32_MAX);
        if (auto v = ToInt(ini.Value(section, "SecondPresent")))
            card.secondPresent = Clamp(*v, INT32_MIN, INT32_MAX);
        for (int ch = 0; ch < devapi::kRt61ChannelsPerCard; ++ch)
            if (auto v = ToBool(ini.Value(section, "ExternalSignal" + std::to_string(ch))))
                card.externalSignal[static_cast<size_t>(ch)] = *v;
        if (auto v = ToInt(ini.Value(section, "PcmSimPattern")); v && *v >= 0 && *v <= 19)
            card.pcmSimPattern = static_cast<int32_t>(*v);
        if (auto v = ToBool(ini.Value(section, "IrigSignal")))
            card.irigSignal = *v;
        if (auto v = ToBool(ini.Value(section, "VoltageFault")))
            card.voltageFault = *v;
    }
    return c;
}

}  // namespace

SimConfig LoadConfig(const std::string& iniPath) { return Parse(SimIni::FromFile(iniPath)); }

}  // namespace rt61sim
