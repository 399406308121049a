/*
 * Reads the simulator's settings text into a map of sections, each a map of keys to values, with
 * names lowercased and trimmed. load reads the whole file and hands it to parse; value lowers and
 * trims its arguments the same way, so any spelling of a name finds what parse stored. A repeated
 * section or key keeps only its first copy.
 */
#include "SimIni.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace rt63sim {

// Each byte goes through unsigned char because std::tolower on a negative char value is undefined;
// bytes outside ASCII follow the current C locale.
std::string toLower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// getline leaves the "\r" of CRLF files on each line, and this removes it: "  Cards = 6 \r" gives
// "Cards = 6".
std::string trim(const std::string& text)
{
    const char* blanks = " \t\v\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool SimIni::load(const std::string& path)
{
    // Cleared before opening, so a file that cannot be read leaves an empty view rather than the
    // previous file's settings.
    sections_.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    parse(text.str());
    return true;
}

void SimIni::parse(const std::string& text)
{
    sections_.clear();
    // Stays null until the first header, so key lines before any section are dropped.
    std::map<std::string, std::string>* current = nullptr;
    // Later copies of a section are read into this scratch map: only the first answers.
    std::map<std::string, std::string> ignored;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == ';')
            continue;
        if (t[0] == '[') {
            const auto close = t.find(']');
            // The name runs up to the first "]", or to the end of the line if there is none: "[
            // Card1 ]" gives "card1", and so does "[Card1".
            const std::string name = toLower(trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            ignored.clear();
            // count is checked first because operator[] would create the section. A repeat header
            // points at the scratch map, which each header clears, so the repeat's keys are
            // discarded.
            current = sections_.count(name) ? &ignored : &sections_[name];
            continue;
        }
        const auto eq = t.find('=');
        if (!current || eq == std::string::npos)
            continue;
        const std::string key = toLower(trim(t.substr(0, eq)));
        std::string value = trim(t.substr(eq + 1));
        // Only a matching pair of the same quote is stripped: "'x'" gives x, while a lone quote or
        // "'x\"" stays as written.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // emplace leaves an existing entry alone.
        current->emplace(key, value);  // first key wins
    }
}

// An absent section or key gives nullopt; a key written with nothing after "=" is present with an
// empty value.
std::optional<std::string> SimIni::value(const std::string& section, const std::string& key) const
{
    const auto s = sections_.find(toLower(trim(section)));
    if (s == sections_.end())
        return std::nullopt;
    const auto k = s->second.find(toLower(trim(key)));
    if (k == s->second.end())
        return std::nullopt;
    return k->second;
}

}  // namespace rt63sim
