#pragma once
// A read-only view of a simulator's settings file, read by the rules of the consoles'
// settings files so one file reads the same everywhere: CR LF, LF and a lone CR end a
// line, names match without regard to case, only the first copy of a section is read and
// the first copy of a key in it wins, ';' starts a comment line, names and values lose
// their outer spaces, tabs and vertical tabs, and values one pair of outer quotes.
#include <map>
#include <optional>
#include <string>

namespace simcommon {

class SimIni {
public:
    // A missing or unreadable file reads as empty.
    static SimIni FromFile(const std::string& path);
    static SimIni FromText(const std::string& text);

    std::optional<std::string> Value(const std::string& section, const std::string& key) const;

private:
    std::map<std::string, std::map<std::string, std::string>> sections_;  // lower-case names
};

std::string ToLower(std::string text);

}  // namespace simcommon
