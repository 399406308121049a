#pragma once
// A read-only view of the simulator's small settings file. Names match without regard
// to case, the first copy of a section or key wins, ";" starts a comment line, values
// are trimmed and lose one pair of outer quotes: the same reading rules as the consoles'
// settings files, so one file reads the same everywhere.
#include <map>
#include <optional>
#include <string>

namespace rt63sim {

class SimIni {
public:
    // False when the file cannot be read; the view is then empty.
    bool load(const std::string& path);
    void parse(const std::string& text);
    std::optional<std::string> value(const std::string& section, const std::string& key) const;

private:
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

std::string toLower(std::string text);
std::string trim(const std::string& text);

}  // namespace rt63sim
