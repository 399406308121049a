#pragma once
// A settings file built whole in memory, so a save replaces the file in one step
// (platform::ReplaceFileSafely) instead of key by key.  Read, checked and written by the
// same rules as the profile calls (IniProfile.cpp holds both): "[Section]" and
// "key=value" lines, CRLF, sections and keys in the order they were first set; setting
// a key again (names compared as Windows does, without case) replaces its value in place.
// Sections and keys are found through an index, so a file of any size reads and writes
// in time linear in its length.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inhouse/FoldedIndex.h"
#include "platform/Files.h"

namespace inhouse::inifile {

class SettingsText {
public:
    // Every section and key of `file` as the settings layer reads them (first copy of a
    // name wins); empty when the file is missing or could not be read whole, which
    // `result` tells apart (Failed with EINTR: a termination request stopped the read).
    static SettingsText FromFile(const std::string& file, platform::ReadResult* result = nullptr);

    // False, with nothing changed, for a name or value WriteProfileString would refuse:
    // one the file could not hold or the reader would not find again.
    bool Set(const std::string& section, const std::string& key, const std::string& value);
    bool SetInteger(const std::string& section, const std::string& key, int64_t value);
    bool SetBool(const std::string& section, const std::string& key, bool value);  // "YES" / "NO"

    // Adds every section and key of `other` that this text lacks, in `other`'s order;
    // with `onlySection`, only that section's keys.
    void Adopt(const SettingsText& other, const std::string& onlySection = {});
    void Adopt(SettingsText&& other, const std::string& onlySection = {});  // takes its texts

    // The value of section/key, or nullptr when absent.
    const std::string* Find(const std::string& section, const std::string& key) const;
    bool Empty() const { return sections_.empty(); }
    std::string Text() const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
        detail::FoldedIndex index;  // of the keys, once the section is long
        std::string* Find(const std::string& key);
        // Appends the entry unless the key is there; false (texts left as given) if it is.
        bool AddIfNew(std::string&& key, std::string&& value);
    };
    const Section* Find(const std::string& name) const;
    Section& SectionNamed(const std::string& name);
    Section& Append(std::string name);                 // a name the text does not hold
    void IndexAll() const;                             // caller holds indexLock_
    std::size_t Indexed(std::string_view name) const;  // caller holds indexLock_
    std::vector<Section> sections_;
    // The index of the section names covers the first `indexed_`; it is completed under
    // the lock, so copies of one text may be read from several threads.
    mutable detail::FoldedIndex index_;
    mutable std::size_t indexed_ = 0;
    std::shared_ptr<std::mutex> indexLock_ = std::make_shared<std::mutex>();
};

}  // namespace inhouse::inifile
