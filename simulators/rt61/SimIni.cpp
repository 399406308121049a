/*
 * Parses settings text line by line into one map. Each key is the lower-cased section and key
 * joined by a newline, a character neither name can hold. Lookups get the same normalisation.
 * Blank lines, ';' comments, lines without '=' and keys before any section are skipped.
 */
#include "SimIni.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace rt61sim {
namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Trim(const std::string& s)
{
    const char* blanks = " \t\v\r\n";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

std::string Unquote(const std::string& s)
{
    // Only a matching pair is removed: "abc" loses its quotes, while "abc' keeps both.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

}  // namespace

SimIni SimIni::FromFile(const std::string& path)
{
    // Binary mode keeps '\r' in the text; Trim removes it from each line.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return FromText(text.str());
}

SimIni SimIni::FromText(const std::string& text)
{
    SimIni ini;
    std::istringstream lines(text);
    std::string line;
    std::optional<std::string> section;  // keys before the first section are unreachable
    while (std::getline(lines, line)) {
        const std::string t = Trim(line);
        if (t.empty() || t.front() == ';')
            continue;
        if (t.front() == '[') {
            const auto close = t.find(']');
            // A header with no ']' takes the rest of the line as its name.
            section = Lower(Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            continue;
        }
        const auto eq = t.find('=');
        if (!section || eq == std::string::npos)
            continue;
        const std::string key = Lower(Trim(t.substr(0, eq)));
        ini.values_.emplace(*section + "\n" + key, Unquote(Trim(t.substr(eq + 1))));  // first one wins
    }
    return ini;
}

std::optional<std::string> SimIni::Value(const std::string& section, const std::string& key) const
{
    // The arguments get the same trim and lower-casing as the stored names, so " Cards " finds the
    // key cards.
    const auto it = values_.find(Lower(Trim(section)) + "\n" + Lower(Trim(key)));
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

}  // namespace rt61sim
