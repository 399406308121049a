#pragma once
// Read-only settings file in the Windows initialisation-file form: section and key
// names match case-insensitively, values are trimmed and lose one pair of outer
// quotes, ';' starts a comment line, and the first match wins.
#include <map>
#include <optional>
#include <string>

namespace rt61sim {

class SimIni {
public:
    // A missing or unreadable file reads as empty.
    static SimIni FromFile(const std::string& path);
    static SimIni FromText(const std::string& text);

    std::optional<std::string> Value(const std::string& section, const std::string& key) const;

private:
    std::map<std::string, std::string> values_;  // "section\nkey" in lower case -> value
};

}  // namespace rt61sim
