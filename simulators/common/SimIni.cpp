#include "SimIni.h"

#include <cctype>
#include <sstream>

#include "platform/Files.h"

namespace simcommon {

std::string ToLower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    const char* blanks = " \t\v\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

SimIni SimIni::FromFile(const std::string& path) {
    // Never opened blocking: a FIFO at the name would hang the program loading the library.
    std::string text;
    if (!platform::ReadRegularFile(path, text)) return {};
    return FromText(text);
}

SimIni SimIni::FromText(const std::string& text) {
    SimIni ini;
    std::map<std::string, std::string>* current = nullptr;  // keys before any section are unreachable
    // Later copies of a section are read into this scratch map: only the first answers.
    std::map<std::string, std::string> ignored;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string t = Trim(line);
        if (t.empty() || t.front() == ';') continue;
        if (t.front() == '[') {
            const auto close = t.find(']');
            const std::string name = ToLower(Trim(t.substr(1, close == std::string::npos ? close : close - 1)));
            ignored.clear();
            current = ini.sections_.count(name) ? &ignored : &ini.sections_[name];
            continue;
        }
        const auto eq = t.find('=');
        if (!current || eq == std::string::npos) continue;
        std::string value = Trim(t.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        current->emplace(ToLower(Trim(t.substr(0, eq))), value);  // the first copy wins
    }
    return ini;
}

std::optional<std::string> SimIni::Value(const std::string& section, const std::string& key) const {
    const auto s = sections_.find(ToLower(Trim(section)));
    if (s == sections_.end()) return std::nullopt;
    const auto k = s->second.find(ToLower(Trim(key)));
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

}  // namespace simcommon
