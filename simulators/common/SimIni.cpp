#include "sim/SimIni.h"

#include <cctype>

#include "platform/Files.h"
#include "platform/Text.h"

namespace simcommon {

std::string ToLower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

namespace {

std::string TrimSettingsBlanks(std::string_view text) {
    return std::string(platform::Trim(text, platform::kSettingsBlanks));
}

}  // namespace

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
    for (std::size_t at = 0; at < text.size();) {
        const std::string t = TrimSettingsBlanks(platform::NextLine(text, at).text);
        if (t.empty() || t.front() == ';') continue;
        if (t.front() == '[') {
            const auto close = t.find(']');
            const std::string inside = t.substr(1, close == std::string::npos ? close : close - 1);
            const std::string name = ToLower(TrimSettingsBlanks(inside));
            ignored.clear();
            current = ini.sections_.count(name) ? &ignored : &ini.sections_[name];
            continue;
        }
        const auto eq = t.find('=');
        if (!current || eq == std::string::npos) continue;
        std::string value = TrimSettingsBlanks(t.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        current->emplace(ToLower(TrimSettingsBlanks(t.substr(0, eq))), value);  // the first copy wins
    }
    return ini;
}

std::optional<std::string> SimIni::Value(const std::string& section, const std::string& key) const {
    const auto s = sections_.find(ToLower(TrimSettingsBlanks(section)));
    if (s == sections_.end()) return std::nullopt;
    const auto k = s->second.find(ToLower(TrimSettingsBlanks(key)));
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

}  // namespace simcommon
