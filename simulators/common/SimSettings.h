#pragma once
// Typed reading of a simulator's settings file: the value forms both simulators accept,
// and where the file is looked for.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/SimIni.h"

namespace simcommon {

// Decimal or 0x hex, with an optional sign; nothing else may follow.
std::optional<int64_t> ParseInteger(const std::string& text);
// A decimal number; "nan" and "inf" too.
std::optional<double> ParseReal(const std::string& text);
// YES/NO, TRUE/FALSE, ON/OFF, 1/0 in any case.
std::optional<bool> ParseFlag(const std::string& text);
// Items separated by commas, semicolons or blanks.
std::vector<std::string> SplitList(const std::string& text);

// A list of export names; "*" or "All" names every call. Names match in any case.
class CallSet {
public:
    CallSet() = default;
    explicit CallSet(const std::string& text);
    bool Contains(const char* call) const;

private:
    std::set<std::string> names_;  // lower case
};

// Looks each key up in the given sections in turn; the first that has it answers.
class SettingsReader {
public:
    SettingsReader(const SimIni& ini, std::initializer_list<std::string> sections);

    std::optional<std::string> Text(const std::string& key) const;
    // Absent, or present but not of the form: nullopt.
    std::optional<int64_t> Integer(const std::string& key) const;
    std::optional<double> Real(const std::string& key) const;
    std::optional<bool> Flag(const std::string& key) const;
    std::optional<CallSet> Calls(const std::string& key) const;

private:
    const SimIni& ini_;
    std::vector<std::string> sections_;
};

// The folder the library holding this code was loaded from, without a trailing '/'
// (but "/" itself); empty when it cannot be told.
std::string LibraryFolder();

}  // namespace simcommon
