/*
 * Turns the text of settings values into typed values and reads them from a SimIni in a fixed
 * order of sections. Each parser trims the text and rejects any input it cannot consume in full,
 * so trailing junk gives nullopt rather than a partial value. SettingsReader::Text picks the first
 * listed section that has the key, and the typed getters hand that one text to a parser. A
 * malformed value in an early section therefore gives nullopt and does not fall back to a later
 * section. CallSet keeps export names in lower case so per-call checks ignore case, and
 * LibraryFolder uses dladdr to find the shared object that holds this code.
 */
#include "sim/SimSettings.h"

#include <dlfcn.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/Text.h"

namespace simcommon {

std::optional<int64_t> ParseInteger(const std::string& text) {
    const std::string t(platform::Trim(text));
    size_t at = 0;
    // The sign is read before `at` moves, so only one leading '-' or '+' is taken; "--5" leaves a
    // '-' that the hex-digit check below rejects.
    const bool negative = at < t.size() && t[at] == '-';
    if (at < t.size() && (t[at] == '-' || t[at] == '+')) ++at;
    int base = 10;
    // The prefix is taken only when a digit follows it. "0x" alone stays base 10, strtoull stops
    // at the 'x', and the end check rejects it. "-0x10" becomes base 16 with magnitude 16, which
    // is returned as -16.
    if (t.size() - at > 2 && t[at] == '0' && (t[at + 1] == 'x' || t[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    // strtoull alone would take blanks, a second sign, and a leading 0 as octal.
    if (at >= t.size() || !std::isxdigit(static_cast<unsigned char>(t[at]))) return std::nullopt;
    // strtoull sets errno only on overflow, so it is cleared first. "99999999999999999999" then
    // fails with ERANGE.
    errno = 0;
    char* end = nullptr;
    const unsigned long long magnitude = std::strtoull(t.c_str() + at, &end, base);
    if (errno != 0 || *end != '\0') return std::nullopt;
    if (negative) {
        // A negative value may reach INT64_MAX + 1. The unsigned subtraction wraps, so
        // "-9223372036854775808" comes out as INT64_MIN.
        if (magnitude > static_cast<unsigned long long>(INT64_MAX) + 1) return std::nullopt;
        return static_cast<int64_t>(0 - magnitude);
    }
    if (magnitude > static_cast<unsigned long long>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(magnitude);
}

std::optional<double> ParseReal(const std::string& text) {
    const std::string t(platform::Trim(text));
    // Without this check an empty string would pass, because strtod leaves end at the start, which
    // is also the end of the string.
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(t.c_str(), &end);
    // Trimming first matters here: strtod skips leading blanks, but a trailing blank or unit such
    // as "1.5V" would stop short of the end.
    if (end != t.c_str() + t.size()) return std::nullopt;
    return value;
}

std::optional<bool> ParseFlag(const std::string& text) {
    // Words are compared in lower case, so "On" and "ON" read the same.
    const std::string t = ToLower(std::string(platform::Trim(text)));
    if (t == "yes" || t == "true" || t == "on" || t == "1") return true;
    if (t == "no" || t == "false" || t == "off" || t == "0") return false;
    return std::nullopt;
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    // The extra comma flushes the last item. Runs of separators push nothing, so " a, b;c\td ,, "
    // gives a, b, c, d.
    for (char c : text + ",") {
        if (c == ',' || c == ';' || c == ' ' || c == '\t') {
            if (!item.empty()) items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return items;
}

CallSet::CallSet(const std::string& text) {
    // Names are stored lower-cased so Contains can ignore case; repeated names collapse in the
    // set.
    for (const std::string& name : SplitList(text)) names_.insert(ToLower(name));
}

bool CallSet::Contains(const char* call) const {
    // Asked at every device call: most sets are empty, and lower-casing the name costs more
    // than the call it guards.
    if (names_.empty()) return false;
    // "*" and "all" match any call. Because the names are stored lower-cased, "All" written in the
    // file matches as well.
    return names_.count("*") || names_.count("all") || names_.count(ToLower(call));
}

SettingsReader::SettingsReader(const SimIni& ini, std::initializer_list<std::string> sections)
    : ini_(ini), sections_(sections) {}

std::optional<std::string> SettingsReader::Text(const std::string& key) const {
    // The first section that has the key answers, even when its value is empty.
    for (const std::string& section : sections_)
        if (auto v = ini_.Value(section, key)) return v;
    return std::nullopt;
}

std::optional<int64_t> SettingsReader::Integer(const std::string& key) const {
    const auto text = Text(key);
    // A value that is present but does not parse gives nullopt; later sections are not tried.
    return text ? ParseInteger(*text) : std::nullopt;
}

std::optional<double> SettingsReader::Real(const std::string& key) const {
    const auto text = Text(key);
    return text ? ParseReal(*text) : std::nullopt;
}

std::optional<bool> SettingsReader::Flag(const std::string& key) const {
    const auto text = Text(key);
    return text ? ParseFlag(*text) : std::nullopt;
}

std::optional<CallSet> SettingsReader::Calls(const std::string& key) const {
    const auto text = Text(key);
    // A present key always yields a CallSet, and an empty value gives an empty set that contains
    // no call.
    return text ? std::optional<CallSet>(CallSet(*text)) : std::nullopt;
}

std::string LibraryFolder() {
    Dl_info info{};
    // dladdr on this function's own address names the object it was loaded from.
    if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || !info.dli_fname) return {};
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // "/lib.so" gives "/", "/a/b/lib.so" gives "/a/b", and a bare file name gives an empty string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace simcommon
