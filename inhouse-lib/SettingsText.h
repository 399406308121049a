#pragma once
// A settings file built whole in memory, so a save replaces the file in one step
// (platform::ReplaceFileSafely) instead of key by key.  Read, checked and written by the
// same rules as the profile calls (IniProfile.cpp holds both): "[Section]" and
// "key=value" lines, CRLF, sections and keys in the order they were first set; setting
// a key again (names compared as Windows does, without case) replaces its value in place.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace inifile {

class SettingsText {
public:
    // Every section and key of `file` as the settings layer reads them (first copy of a
    // name wins); empty when the file is missing or unreadable.
    static SettingsText FromFile(const std::string& file);

    // False, with nothing changed, for a name or value WriteProfileString would refuse:
    // one the file could not hold or the reader would not find again.
    bool Set(const std::string& section, const std::string& key, const std::string& value);
    bool SetInteger(const std::string& section, const std::string& key, int64_t value);
    bool SetBool(const std::string& section, const std::string& key, bool value);  // "YES" / "NO"

    // Adds every section and key of `other` that this text lacks, in `other`'s order;
    // with `onlySection`, only that section's keys.
    void Adopt(const SettingsText& other, const std::string& onlySection = {});

    // The value of section/key, or nullptr when absent.
    const std::string* Find(const std::string& section, const std::string& key) const;
    bool Empty() const { return sections_.empty(); }
    std::string Text() const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const Section* Find(const std::string& name) const;
    Section& SectionNamed(const std::string& name);
    std::vector<Section> sections_;
};

}  // namespace inifile
