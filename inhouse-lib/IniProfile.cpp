// Settings files with the Windows private-profile rules.  The file is parsed into
// lines that keep their exact bytes, so a write changes only the affected line and
// every other byte (comments, spacing, LF or CRLF endings) survives.  SettingsText,
// the in-memory file, lives here too so that both read, check and write one format.
#include "IniProfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "LruMap.h"
#include "QelBorGenUnit.h"
#include "SettingsText.h"

namespace inifile {
namespace {

constexpr const char* Blanks = " \t\v";

enum class LineKind { Other, Blank, Comment, Header, Entry };

struct Line {
    std::string text;    // without its line end
    std::string ending;  // "\r\n", "\n" or "" for an unterminated last line
    LineKind kind = LineKind::Other;
    std::string name;    // header or key name, trimmed
    size_t valueAt = 0;  // entries: offset of the text after the first '='
};

struct ParsedFile {
    std::string content;
    std::vector<Line> lines;
};

std::string Trim(const std::string& s, const char* set) {
    size_t b = s.find_first_not_of(set);
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(set);
    return s.substr(b, e - b + 1);
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x < 0x80 && y < 0x80) {
            if (std::tolower(x) != std::tolower(y)) return false;
        } else if (x != y) {
            return false;
        }
    }
    return true;
}

Line Classify(std::string text, std::string ending) {
    Line line;
    line.text = std::move(text);
    line.ending = std::move(ending);
    size_t first = line.text.find_first_not_of(Blanks);
    if (first == std::string::npos) {
        line.kind = LineKind::Blank;
    } else if (line.text[first] == ';') {
        line.kind = LineKind::Comment;
    } else if (line.text[first] == '[') {
        // "[Name" without "]" still opens Name; the name ends at the first "]".
        line.kind = LineKind::Header;
        size_t close = line.text.find(']', first + 1);
        line.name = Trim(line.text.substr(first + 1, close == std::string::npos ? std::string::npos : close - first - 1),
                         Blanks);
    } else {
        size_t eq = line.text.find('=');
        if (eq != std::string::npos) {
            line.kind = LineKind::Entry;
            line.name = Trim(line.text.substr(0, eq), Blanks);
            line.valueAt = eq + 1;
        }
    }
    return line;
}

// Lines end at CRLF, LF or a lone CR (files from old editors, or a CRLF cut after its CR).
std::vector<Line> Parse(const std::string& content) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t brk = content.find_first_of("\r\n", pos);
        std::string text, ending;
        if (brk == std::string::npos) {
            text = content.substr(pos);
            pos = content.size();
        } else {
            text = content.substr(pos, brk - pos);
            size_t len = content.compare(brk, 2, "\r\n") == 0 ? 2 : 1;
            ending = content.substr(brk, len);
            pos = brk + len;
        }
        lines.push_back(Classify(std::move(text), std::move(ending)));
    }
    return lines;
}

std::string Join(const std::vector<Line>& lines) {
    std::string out;
    size_t total = 0;
    for (const Line& l : lines) total += l.text.size() + l.ending.size();
    out.reserve(total);
    for (const Line& l : lines) {
        out += l.text;
        out += l.ending;
    }
    return out;
}

// Parsed copies of recently used files.  The file is read on every call (it is small)
// and parsed again only when its bytes differ, so a change made by anyone else is seen
// at once, however quickly it follows ours.
std::mutex& CacheMutex() {
    static std::mutex m;
    return m;
}
constexpr size_t CacheLimit = 32;
LruMap<std::string, ParsedFile>& Cache() {
    static LruMap<std::string, ParsedFile> cache(CacheLimit);
    return cache;
}

thread_local platform::ReplaceResult lastWrite;

// Caller holds CacheMutex.  A missing file reads as empty; a file that cannot be read
// whole (unreadable, cut by a read error, not a regular file) is reported in `failure`
// and reads as empty too, so readers answer defaults and writers refuse.
const ParsedFile& Load(const std::string& path, platform::ReadResult* failure = nullptr) {
    static const ParsedFile empty;
    std::string content;
    const platform::ReadResult read = platform::ReadRegularFile(path, content);
    if (!read.ok()) {
        Cache().Erase(path);
        if (failure) *failure = read;
        return empty;
    }
    if (failure) *failure = read;
    ParsedFile& slot = Cache().Slot(path);
    if (slot.lines.empty() || slot.content != content) {
        slot.lines = Parse(content);
        slot.content = std::move(content);
    }
    return slot;
}

std::string ParentFolder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Index of the first header named `section` or -1.
long FindSection(const std::vector<Line>& lines, const std::string& section) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == LineKind::Header && SameName(lines[i].name, section)) return static_cast<long>(i);
    return -1;
}

// One past the last line belonging to the section that starts at `header`.
size_t SectionEnd(const std::vector<Line>& lines, size_t header) {
    size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != LineKind::Header) ++i;
    return i;
}

long FindKey(const std::vector<Line>& lines, size_t header, const std::string& key) {
    size_t end = SectionEnd(lines, header);
    for (size_t i = header + 1; i < end; ++i)
        if (lines[i].kind == LineKind::Entry && SameName(lines[i].name, key)) return static_cast<long>(i);
    return -1;
}

std::string StripSpaces(const std::string& s) { return Trim(s, " "); }

std::string CutTo(std::string s, std::size_t bufferSize) {
    if (s.size() > bufferSize - 1) s.resize(bufferSize - 1);
    return s;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// A name the reader could never find again: a line break or NUL, or blanks at its ends
// that the file's reader trims but the caller's lookup keeps (tabs, vertical tabs).
bool UnreadableName(const std::string& s) {
    if (HasLineBreak(s) || s.find('\0') != std::string::npos) return true;
    return !s.empty() && (std::strchr(Blanks, s.front()) || std::strchr(Blanks, s.back()));
}

// Every name and value written must be found again by the reader: a line break could
// plant other keys or sections, "]" ends a header early, a key holding "=" or starting
// with "[" or ";" would read as another key, a header or a comment.  Names come trimmed
// of spaces.
bool WritableSection(const std::string& section) {
    return !UnreadableName(section) && section.find(']') == std::string::npos;
}
bool WritableKey(const std::string& key) {
    return !UnreadableName(key) && key.find('=') == std::string::npos &&
           (key.empty() || (key.front() != '[' && key.front() != ';'));
}
bool WritableValue(const std::string& value) { return !HasLineBreak(value) && value.find('\0') == std::string::npos; }

std::string HeaderText(const std::string& section) { return "[" + section + "]"; }
std::string EntryText(const std::string& key, const std::string& value) { return key + "=" + value; }

// An entry's value as a reader gets it: up to a NUL (the caller gets a C string on
// Windows), without outer blanks, unquoted.
std::string ReaderValue(const Line& entry) {
    std::string value = entry.text.substr(entry.valueAt);
    const size_t nul = value.find('\0');
    if (nul != std::string::npos) value.erase(nul);
    value = Trim(value, Blanks);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

// The line the new entry goes after, completed with a line end when it had none (or
// only the CR of a cut CRLF at the end of the file).
void EndLineBeforeInsert(std::vector<Line>& lines, size_t index) {
    Line& line = lines[index];
    const bool last = index + 1 == lines.size();
    if (line.ending.empty() || (last && line.ending == "\r")) line.ending = "\r\n";
}

}  // namespace

std::string GetProfileString(const std::string& file, const std::string& section, const std::string& key,
                             const std::string& defaultText, std::size_t bufferSize) {
    if (bufferSize == 0) return {};
    {
        std::lock_guard<std::mutex> lock(CacheMutex());
        const ParsedFile& f = Load(file);
        long h = FindSection(f.lines, StripSpaces(section));
        if (h >= 0) {
            long k = FindKey(f.lines, static_cast<size_t>(h), StripSpaces(key));
            if (k >= 0) return CutTo(ReaderValue(f.lines[static_cast<size_t>(k)]), bufferSize);
        }
    }
    std::string d = defaultText;
    size_t e = d.find_last_not_of(' ');
    d.erase(e == std::string::npos ? 0 : e + 1);
    return CutTo(d, bufferSize);
}

bool WriteProfileString(const std::string& file, const std::optional<std::string>& sectionArg,
                        const std::optional<std::string>& keyArg, const std::optional<std::string>& value) {
    using platform::ReplaceStatus;
    lastWrite = {ReplaceStatus::Failed, EINVAL};
    if (!sectionArg) return false;  // a bare flush request: nothing is cached unwritten
    const std::string section = StripSpaces(*sectionArg);
    const std::string key = keyArg ? StripSpaces(*keyArg) : std::string();
    if (!WritableSection(section) || (keyArg && !WritableKey(key)) || (value && !WritableValue(*value))) return false;

    std::lock_guard<std::mutex> lock(CacheMutex());
    platform::ReadResult read;
    const ParsedFile& current = Load(file, &read);
    if (!read.ok() && read.status != platform::ReadStatus::Missing) {
        // Never rewrite a file from what could not be read of it.
        lastWrite = {read.status == platform::ReadStatus::NotRegularFile ? ReplaceStatus::NotRegularFile
                     : read.error == EACCES || read.error == EPERM ? ReplaceStatus::NotPermitted
                                                                   : ReplaceStatus::Failed,
                     read.error};
        return false;
    }
    std::vector<Line> lines = current.lines;
    bool changed = false;

    long h = FindSection(lines, section);
    if (!keyArg) {
        if (h >= 0) {
            // The section's comment lines stay (they join the section above).
            size_t end = SectionEnd(lines, static_cast<size_t>(h));
            std::vector<Line> kept(lines.begin(), lines.begin() + h);
            for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i)
                if (lines[i].kind == LineKind::Comment) kept.push_back(lines[i]);
            kept.insert(kept.end(), lines.begin() + static_cast<long>(end), lines.end());
            lines.swap(kept);
            changed = true;
        }
    } else if (!value) {
        if (h >= 0) {
            long k = FindKey(lines, static_cast<size_t>(h), key);
            if (k >= 0) {
                lines.erase(lines.begin() + k);
                changed = true;
            }
        }
    } else if (h >= 0) {
        long k = FindKey(lines, static_cast<size_t>(h), key);
        if (k >= 0) {
            Line& line = lines[static_cast<size_t>(k)];
            // The value the line already holds, however spaced, leaves the file alone.
            if (Trim(line.text.substr(line.valueAt), Blanks) != *value) {
                const bool last = static_cast<size_t>(k) + 1 == lines.size();
                std::string ending = line.ending.empty() || (last && line.ending == "\r") ? "\r\n" : line.ending;
                line = Classify(EntryText(line.name, *value), ending);
                changed = true;
            }
        } else {
            // After the section's last entry: comments and blank lines below it lead
            // into the next section and stay with it.
            size_t at = static_cast<size_t>(h) + 1;
            const size_t end = SectionEnd(lines, static_cast<size_t>(h));
            for (size_t i = at; i < end; ++i)
                if (lines[i].kind == LineKind::Entry || lines[i].kind == LineKind::Other) at = i + 1;
            EndLineBeforeInsert(lines, at - 1);
            lines.insert(lines.begin() + static_cast<long>(at), Classify(EntryText(key, *value), "\r\n"));
            changed = true;
        }
    } else {
        if (!lines.empty()) EndLineBeforeInsert(lines, lines.size() - 1);
        lines.push_back(Classify(HeaderText(section), "\r\n"));
        lines.push_back(Classify(EntryText(key, *value), "\r\n"));
        changed = true;
    }
    if (!changed) {
        lastWrite = {};
        return true;
    }

    std::string content = Join(lines);
    // Synced once per flush: a setup of a few hundred keys saves in milliseconds.
    lastWrite = platform::ReplaceFileSafely(file, content, platform::ReplaceOptions{.sync = false, .exchange = true});
    if (!lastWrite) {
        Cache().Erase(file);
        return false;
    }
    // What later reads see is the written bytes parsed afresh, exactly as another process
    // (or this one after the cache dropped the file) would see them.
    ParsedFile& slot = Cache().Slot(file);
    slot.lines = Parse(content);
    slot.content = std::move(content);
    return true;
}

platform::ReplaceResult LastWriteResult() { return lastWrite; }

std::vector<std::string> SectionNames(const std::string& file) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    std::vector<std::string> names;
    for (const Line& l : Load(file).lines)
        if (l.kind == LineKind::Header) names.push_back(l.name);
    return names;
}

std::vector<std::string> KeyNames(const std::string& file, const std::string& section) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    std::vector<std::string> names;
    const ParsedFile& f = Load(file);
    long h = FindSection(f.lines, StripSpaces(section));
    if (h < 0) return names;
    size_t end = SectionEnd(f.lines, static_cast<size_t>(h));
    for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i)
        if (f.lines[i].kind == LineKind::Entry) names.push_back(f.lines[i].name);
    return names;
}

bool FlushProfile(const std::string& file) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        lastWrite = {errno == ENOENT ? platform::ReplaceStatus::Failed : platform::ReplaceStatus::NotPermitted, errno};
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    ::close(fd);
    int dir = ::open(ParentFolder(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        // The rename that put the file in place lives in the folder.
        if (::fsync(dir) != 0 && ok) {
            ok = false;
            error = errno;
        }
        ::close(dir);
    }
    lastWrite = ok ? platform::ReplaceResult{}
                   : platform::ReplaceResult{error == ENOSPC || error == EDQUOT ? platform::ReplaceStatus::NoSpace
                                                                                : platform::ReplaceStatus::Failed,
                                             error};
    return ok;
}

SettingsText SettingsText::FromFile(const std::string& file) {
    SettingsText text;
    // Large enough for any value a console or an operator puts in these files.
    constexpr std::size_t kValueLimit = 1 << 16;
    std::lock_guard<std::mutex> lock(CacheMutex());
    const std::vector<Line>& lines = Load(file).lines;
    // The reader answers from the first copy of a section and the first copy of a key.
    Section* current = nullptr;
    for (const Line& line : lines) {
        if (line.kind == LineKind::Header) {
            current = text.Find(line.name) ? nullptr : &text.SectionNamed(line.name);
        } else if (line.kind == LineKind::Entry && current) {
            bool known = false;
            for (const auto& entry : current->entries) known = known || SameName(entry.first, line.name);
            if (!known) current->entries.emplace_back(line.name, CutTo(ReaderValue(line), kValueLimit));
        }
    }
    return text;
}

const SettingsText::Section* SettingsText::Find(const std::string& name) const {
    for (const Section& s : sections_)
        if (SameName(s.name, name)) return &s;
    return nullptr;
}

SettingsText::Section& SettingsText::SectionNamed(const std::string& name) {
    for (Section& s : sections_)
        if (SameName(s.name, name)) return s;
    sections_.push_back(Section{name, {}});
    return sections_.back();
}

bool SettingsText::Set(const std::string& sectionName, const std::string& keyName, const std::string& value) {
    const std::string section = StripSpaces(sectionName), key = StripSpaces(keyName);
    if (!WritableSection(section) || !WritableKey(key) || !WritableValue(value)) return false;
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

bool SettingsText::SetInteger(const std::string& section, const std::string& key, int64_t value) {
    return Set(section, key, FormatFixed(static_cast<double>(value), 16, 0));
}

bool SettingsText::SetBool(const std::string& section, const std::string& key, bool value) {
    return Set(section, key, YesNoText(value));
}

void SettingsText::Adopt(const SettingsText& other, const std::string& onlySection) {
    for (const Section& s : other.sections_) {
        if (!onlySection.empty() && !SameName(s.name, onlySection)) continue;
        Section& mine = SectionNamed(s.name);
        for (const auto& [key, value] : s.entries) {
            bool known = false;
            for (const auto& entry : mine.entries) known = known || SameName(entry.first, key);
            if (!known) mine.entries.emplace_back(key, value);
        }
    }
}

const std::string* SettingsText::Find(const std::string& section, const std::string& key) const {
    if (const Section* s = Find(section))
        for (const auto& entry : s->entries)
            if (SameName(entry.first, key)) return &entry.second;
    return nullptr;
}

std::string SettingsText::Text() const {
    std::string out;
    for (const Section& s : sections_) {
        out += HeaderText(s.name) + "\r\n";
        for (const auto& [key, value] : s.entries) out += EntryText(key, value) + "\r\n";
    }
    return out;
}

}  // namespace inifile
