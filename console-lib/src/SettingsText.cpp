/*
 * Holds an ini-style settings file as ordered sections of ordered key/value pairs, with names
 * matched without case for ASCII letters only. FromFile loads a file through the inifile layer.
 * Set and its typed wrappers change or add one value, but only one that could be read back. Adopt
 * fills gaps from another text without overwriting anything. Text renders the whole as CRLF lines,
 * in order of first insertion.
 */
#include "console/SettingsText.h"

#include <cctype>

#include "IniProfile.h"
#include "QelBorFilesUnit.h"
#include "QelBorGenUnit.h"

namespace console {

namespace {

// Bytes below 0x80 compare without case and all others must match exactly, so "Bitrate" equals
// "BITRATE" but non-ASCII letters that differ in case do not.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x < 0x80 && y < 0x80 ? std::tolower(x) != std::tolower(y) : x != y) return false;
    }
    return true;
}

// A NUL anywhere counts as forbidden too, because find_first_of with a C string stops at its
// terminator and cannot look for one.
bool Holds(const std::string& text, const char* forbidden) {
    return text.find_first_of(forbidden) != std::string::npos || text.find('\0') != std::string::npos;
}

// The settings layer trims only blanks from names; so does this.
std::string Trimmed(const std::string& s) {
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

// When the file has sections or keys that differ only in case, only the first occurrence is kept,
// which is also the one SameName would find later.
SettingsText SettingsText::FromFile(const std::string& file) {
    SettingsText text;
    // Large enough for any value a console or an operator puts in these files.
    constexpr std::size_t kValueLimit = 1 << 16;
    for (const std::string& section : inifile::SectionNames(file)) {
        bool seen = false;
        for (const Section& s : text.sections_) seen = seen || SameName(s.name, section);
        if (seen) continue;
        Section& target = text.SectionNamed(section);
        for (const std::string& key : inifile::KeyNames(file, section)) {
            bool known = false;
            for (const auto& entry : target.entries) known = known || SameName(entry.first, key);
            if (!known)
                target.entries.emplace_back(key, inifile::GetProfileString(file, section, key, "", kValueLimit));
        }
    }
    return text;
}

// This appends when no section matches, which may move the vector's elements, so a reference from
// an earlier call must not be held across this one.
SettingsText::Section& SettingsText::SectionNamed(const std::string& name) {
    for (Section& s : sections_)
        if (SameName(s.name, name)) return s;
    sections_.push_back(Section{name, {}});
    return sections_.back();
}

// The checks run before SectionNamed, so a refused name leaves no empty section behind. An
// existing key keeps its stored spelling and place: Set("s","K","x") on [S] k=old yields [S] k=x.
bool SettingsText::Set(const std::string& sectionName, const std::string& keyName, const std::string& value) {
    const std::string section = Trimmed(sectionName), key = Trimmed(keyName);
    // A line break would split the line and plant other keys or sections; "]" would end
    // the section name early and "=" the key name, so neither could be read back.
    if (Holds(section, "\r\n]") || Holds(key, "\r\n=") || Holds(value, "\r\n")) return false;
    Section& s = SectionNamed(section);
    for (auto& entry : s.entries) {
        if (SameName(entry.first, key)) {
            entry.second = value;
            return true;
        }
    }
    s.entries.emplace_back(key, value);
    return true;
}

// The value goes through double, so it is exact only up to 2^53 in magnitude.
bool SettingsText::SetInteger(const std::string& section, const std::string& key, int64_t value) {
    return Set(section, key, FormatFixed(static_cast<double>(value), 16, 0));
}

bool SettingsText::SetBool(const std::string& section, const std::string& key, bool value) {
    return Set(section, key, YesNoText(value));
}

// Existing keys win: a text holding [A] x=1 that adopts [A] x=2 y=3 ends with [A] x=1 y=3.
// Sections new to this text go at the end, in the other's order.
void SettingsText::Adopt(const SettingsText& other) {
    for (const Section& s : other.sections_) {
        Section& mine = SectionNamed(s.name);
        for (const auto& [key, value] : s.entries) {
            bool known = false;
            for (const auto& entry : mine.entries) known = known || SameName(entry.first, key);
            if (!known) mine.entries.emplace_back(key, value);
        }
    }
}

const std::string* SettingsText::Find(const std::string& section, const std::string& key) const {
    for (const Section& s : sections_) {
        if (!SameName(s.name, section)) continue;
        for (const auto& entry : s.entries)
            if (SameName(entry.first, key)) return &entry.second;
    }
    return nullptr;
}

// A section with no entries still writes its header line, and an empty text gives an empty string.
std::string SettingsText::Text() const {
    std::string out;
    for (const Section& s : sections_) {
        out += "[" + s.name + "]\r\n";
        for (const auto& [key, value] : s.entries) out += key + "=" + value + "\r\n";
    }
    return out;
}

}  // namespace console
