// Settings files with the Windows private-profile rules.  The file is parsed into
// lines that keep their exact bytes, so a write changes only the affected line and
// every other byte (comments, spacing, LF or CRLF endings) survives.  SettingsText,
// the in-memory file, lives here too so that both read, check and write one format.
#include "inhouse/IniProfile.h"

#include "platform/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "inhouse/FoldedIndex.h"
#include "inhouse/LruMap.h"
#include "inhouse/QelBorGenUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/SettingsText.h"

namespace inhouse::inifile {
namespace {

constexpr const char* kBlanks = " \t\v";

enum class LineKind { Other, Blank, Comment, Header, Entry };

// A line as offsets into the file's text, so a file of any size is held once (files are
// at most 4 GiB, so offsets within a line and line numbers fit 32 bits).
struct Line {
    size_t start = 0;     // first byte
    uint32_t length = 0;  // without its line end
    uint32_t nameAt = 0;  // header or key name, trimmed: offset from start
    uint32_t nameLength = 0;
    uint32_t valueAt = 0;     // entries: the text after the first '=', offset from start
    uint32_t sectionEnd = 0;  // headers: one past the section's last line
    uint8_t ending = 0;       // bytes of "\r\n", "\n", "\r" or 0 for an unterminated last line
    LineKind kind = LineKind::Other;
    bool firstCopy = false;  // headers: the first of the file's sections of this name
};
constexpr size_t kMaxFileBytes = UINT32_MAX;

using detail::FoldedIndex;
using detail::SameName;

std::string_view TrimView(std::string_view s, const char* set) { return platform::Trim(s, set); }

std::string Trim(const std::string& s, const char* set) { return std::string(TrimView(s, set)); }

// A file's text with its lines and the index of its sections; built once and never moved,
// since the names in the indexes point into `content`.  Keys are indexed per section
// when a lookup first needs them, so a file of many small sections costs no key index.
struct ParsedFile {
    std::string content;
    std::vector<Line> lines;
    FoldedIndex sections;                                  // first header of each name
    mutable std::unordered_map<size_t, FoldedIndex> keys;  // header -> first entry of each key
    auto LineName() const {
        return [this](size_t i) { return Name(lines[i]); };
    }

    std::string_view Text(const Line& l) const { return std::string_view(content).substr(l.start, l.length); }
    std::string_view Name(const Line& l) const {
        return std::string_view(content).substr(l.start + l.nameAt, l.nameLength);
    }
    std::string_view Value(const Line& l) const {
        return std::string_view(content).substr(l.start + l.valueAt, l.length - l.valueAt);
    }
    std::string_view Ending(const Line& l) const {
        return std::string_view(content).substr(l.start + l.length, l.ending);
    }
};
using FilePtr = std::shared_ptr<const ParsedFile>;

// A termination request (ProgramClosing raised while a read runs) ends a long parse:
// the close must not wait for it.  A read started once closing is under way (the close's
// own saves) runs to its end.
struct StopCheck {
    bool closingAtStart = ProgramClosing.load();
    bool Requested() const { return !closingAtStart && ProgramClosing.load(); }
};
std::function<void()>& CheckpointHook() {
    static std::function<void()> hook;
    return hook;
}
constexpr size_t kLinesPerCheck = 1 << 16;
bool Checkpoint(const StopCheck& stop) {
    if (CheckpointHook()) CheckpointHook()();
    return stop.Requested();
}

void Classify(const std::string& content, Line& line) {
    const std::string_view text = std::string_view(content).substr(line.start, line.length);
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        line.kind = LineKind::Blank;
    } else if (text[first] == ';') {
        line.kind = LineKind::Comment;
    } else if (text[first] == '[') {
        // "[Name" without "]" still opens Name; the name ends at the first "]".
        line.kind = LineKind::Header;
        size_t close = text.find(']', first + 1);
        std::string_view inside =
            text.substr(first + 1, close == std::string_view::npos ? std::string_view::npos : close - first - 1);
        std::string_view name = TrimView(inside, kBlanks);
        line.nameAt = name.empty() ? 0 : static_cast<uint32_t>(name.data() - text.data());
        line.nameLength = static_cast<uint32_t>(name.size());
    } else {
        size_t eq = text.find('=');
        if (eq != std::string_view::npos) {
            line.kind = LineKind::Entry;
            std::string_view name = TrimView(text.substr(0, eq), kBlanks);
            line.nameAt = name.empty() ? 0 : static_cast<uint32_t>(name.data() - text.data());
            line.nameLength = static_cast<uint32_t>(name.size());
            line.valueAt = static_cast<uint32_t>(eq + 1);
        }
    }
}

// Lines end at CRLF, LF or a lone CR (files from old editors, or a CRLF cut after its CR).
// Null when a termination request stopped it.
std::shared_ptr<ParsedFile> Parse(std::string content, const StopCheck& stop) {
    auto file = std::make_shared<ParsedFile>();
    file->content = std::move(content);
    const std::string& c = file->content;
    std::vector<Line>& lines = file->lines;
    lines.reserve(static_cast<size_t>(std::count(c.begin(), c.end(), '\n')) + 1);
    size_t pos = 0;
    long header = -1;
    while (pos < c.size()) {
        if (lines.size() % kLinesPerCheck == 0 && Checkpoint(stop)) return nullptr;
        Line line;
        line.start = pos;
        const platform::TextLine text = platform::NextLine(c, pos);
        line.length = static_cast<uint32_t>(text.text.size());
        line.ending = static_cast<decltype(line.ending)>(text.ending.size());
        Classify(c, line);
        if (line.kind == LineKind::Header) {
            if (header >= 0) lines[static_cast<size_t>(header)].sectionEnd = static_cast<uint32_t>(lines.size());
            header = static_cast<long>(lines.size());
        }
        lines.push_back(line);
        if (line.kind == LineKind::Header)
            lines.back().firstCopy = file->sections.Insert(lines.size() - 1, file->LineName()) == lines.size() - 1;
    }
    if (header >= 0) lines[static_cast<size_t>(header)].sectionEnd = static_cast<uint32_t>(lines.size());
    return file;
}

// Parsed copies of recently used files, each known by what stat says of it.  A read
// whose file still has the same identity is answered from memory without opening it
// (start-up reads hundreds of keys of one configuration file).  A change of the same
// size within one time stamp tick would look unchanged, so a copy read less than
// `kRacySeconds` after the file's last change is read again on every call (and then
// compared: parsed only when its bytes differ) until it is older.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
    bool operator==(const Identity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};
constexpr time_t kRacySeconds = 2;

struct CacheEntry {
    Identity identity;
    bool trusted = false;      // read long enough after its last change
    bool interrupted = false;  // a termination request stopped its read
    FilePtr file;
};

std::mutex& CacheMutex() {
    static std::mutex m;
    return m;
}
constexpr size_t kCacheLimit = 32;
LruMap<std::string, CacheEntry>& Cache() {
    static LruMap<std::string, CacheEntry> cache(kCacheLimit);
    return cache;
}

thread_local platform::ReplaceResult lastWrite;

std::atomic<unsigned long>& DiskReads() {
    static std::atomic<unsigned long> reads{0};
    return reads;
}

const FilePtr& EmptyFile() {
    static const FilePtr empty = Parse({}, StopCheck{});
    return empty;
}

bool StatIdentity(const std::string& path, Identity& id, platform::ReadResult& failure) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        failure = {errno == ENOENT || errno == ENOTDIR ? platform::ReadStatus::Missing : platform::ReadStatus::Failed,
                   errno};
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        failure = {platform::ReadStatus::NotRegularFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL};
        return false;
    }
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = st.st_mtim;
    id.changed = st.st_ctim;
    return true;
}

// The content's last change is its modification time (the change time also moves
// with a chmod, a link or a copy of times, which the identity compares anyway).
bool ReadLongAfterChange(const Identity& id, const timespec& readAt) {
    return readAt.tv_sec > id.modified.tv_sec + kRacySeconds;
}

// Caller holds CacheMutex.  A missing file reads as empty; a file that cannot be read
// whole (unreadable, cut by a read error, not a regular file, a read stopped by a
// termination request) is reported in `failure` and reads as empty too, so readers
// answer defaults and writers refuse.
FilePtr Load(const std::string& path, platform::ReadResult* failure = nullptr) {
    platform::ReadResult result;
    Identity id;
    timespec readAt{};
    ::clock_gettime(CLOCK_REALTIME, &readAt);
    if (!StatIdentity(path, id, result)) {
        Cache().Erase(path);
        if (failure) *failure = result;
        return EmptyFile();
    }
    CacheEntry* cached = Cache().Find(path);
    if (cached && cached->identity == id) {
        if (cached->interrupted && ProgramClosing.load()) {
            if (failure) *failure = {platform::ReadStatus::Failed, EINTR};
            return EmptyFile();
        }
        if (cached->trusted && cached->file) {
            if (failure) *failure = result;
            return cached->file;
        }
    }
    if (static_cast<uint64_t>(id.size) > kMaxFileBytes) {
        Cache().Erase(path);
        if (failure) *failure = {platform::ReadStatus::Failed, EFBIG};
        return EmptyFile();
    }
    const StopCheck stop;
    std::string content;
    ++DiskReads();
    result = platform::ReadRegularFile(path, content);
    if (!result.ok()) {
        Cache().Erase(path);
        if (failure) *failure = result;
        return EmptyFile();
    }
    CacheEntry& slot = Cache().Slot(path);
    slot.identity = id;
    slot.trusted = ReadLongAfterChange(id, readAt);
    slot.interrupted = false;
    if (!slot.file || slot.file->content != content) {
        std::shared_ptr<ParsedFile> parsed = Parse(std::move(content), stop);
        if (!parsed) {
            slot.file.reset();
            slot.interrupted = true;
            if (failure) *failure = {platform::ReadStatus::Failed, EINTR};
            return EmptyFile();
        }
        slot.file = std::move(parsed);
    }
    if (failure) *failure = result;
    return slot.file;
}

std::string ParentFolder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Index of the first header named `section` or -1.
long FindSection(const ParsedFile& f, std::string_view section) {
    const size_t at = f.sections.Find(section, f.LineName());
    return at == FoldedIndex::kNpos ? -1 : static_cast<long>(at);
}

// Sections this long get a key index at their first look-up; shorter ones are searched.
constexpr size_t kIndexedSectionLines = 16;

long FindKey(const ParsedFile& f, size_t header, std::string_view key) {
    const size_t end = f.lines[header].sectionEnd;
    if (end - header > kIndexedSectionLines) {
        auto [slot, fresh] = f.keys.try_emplace(header);
        FoldedIndex& index = slot->second;
        if (fresh)
            for (size_t i = header + 1; i < end; ++i)
                if (f.lines[i].kind == LineKind::Entry) index.Insert(i, f.LineName());
        const size_t at = index.Find(key, f.LineName());
        return at == FoldedIndex::kNpos ? -1 : static_cast<long>(at);
    }
    for (size_t i = header + 1; i < end; ++i)
        if (f.lines[i].kind == LineKind::Entry && SameName(f.Name(f.lines[i]), key)) return static_cast<long>(i);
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
    return !s.empty() && (std::strchr(kBlanks, s.front()) || std::strchr(kBlanks, s.back()));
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
std::string EntryText(std::string_view key, std::string_view value) {
    std::string text;
    text.reserve(key.size() + value.size() + 1);
    text.append(key).append("=").append(value);
    return text;
}

// An entry's value as a reader gets it: up to a NUL (the caller gets a C string on
// Windows), without outer blanks, unquoted.
std::string ReaderValue(const ParsedFile& f, const Line& entry) {
    std::string_view value = f.Value(entry);
    const size_t nul = value.find('\0');
    if (nul != std::string_view::npos) value = value.substr(0, nul);
    value = TrimView(value, kBlanks);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// The line end a line keeps when a line is put after it: completed when it had none (or
// only the CR of a cut CRLF at the end of the file).
std::string_view EndingBeforeInsert(const ParsedFile& f, size_t index) {
    const Line& line = f.lines[index];
    const bool last = index + 1 == f.lines.size();
    if (line.ending == 0 || (last && f.Ending(line) == "\r")) return "\r\n";
    return f.Ending(line);
}

// The new text of the file: everything before byte `from`, `middle`, everything from
// byte `to` on.
std::string Splice(const std::string& content, size_t from, std::string_view middle, size_t to) {
    std::string out;
    out.reserve(from + middle.size() + (content.size() - to));
    out.append(content, 0, from).append(middle).append(content, to, std::string::npos);
    return out;
}

size_t LineEnd(const Line& l) { return l.start + l.length + l.ending; }

}  // namespace

std::string GetProfileString(const std::string& file, const std::string& section, const std::string& key,
                             const std::string& defaultText, std::size_t bufferSize) {
    if (bufferSize == 0) return {};
    {
        std::lock_guard<std::mutex> lock(CacheMutex());
        const FilePtr f = Load(file);
        long h = FindSection(*f, StripSpaces(section));
        if (h >= 0) {
            long k = FindKey(*f, static_cast<size_t>(h), StripSpaces(key));
            if (k >= 0) return CutTo(ReaderValue(*f, f->lines[static_cast<size_t>(k)]), bufferSize);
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
    const FilePtr current = Load(file, &read);
    if (!read.ok() && read.status != platform::ReadStatus::Missing) {
        // Never rewrite a file from what could not be read of it.
        lastWrite = {read.status == platform::ReadStatus::NotRegularFile ? ReplaceStatus::NotRegularFile
                     : read.error == EACCES || read.error == EPERM       ? ReplaceStatus::NotPermitted
                                                                         : ReplaceStatus::Failed,
                     read.error};
        return false;
    }
    const ParsedFile& f = *current;
    const std::vector<Line>& lines = f.lines;
    std::optional<std::string> content;  // the new text when something changes

    long h = FindSection(f, section);
    if (!keyArg) {
        if (h >= 0) {
            // The section's comment lines stay (they join the section above).
            const Line& header = lines[static_cast<size_t>(h)];
            std::string kept;
            for (size_t i = static_cast<size_t>(h) + 1; i < header.sectionEnd; ++i)
                if (lines[i].kind == LineKind::Comment)
                    kept.append(f.content, lines[i].start, LineEnd(lines[i]) - lines[i].start);
            const size_t to = header.sectionEnd < lines.size() ? lines[header.sectionEnd].start : f.content.size();
            content = Splice(f.content, header.start, kept, to);
        }
    } else if (!value) {
        if (h >= 0) {
            long k = FindKey(f, static_cast<size_t>(h), key);
            if (k >= 0) {
                const Line& line = lines[static_cast<size_t>(k)];
                content = Splice(f.content, line.start, {}, LineEnd(line));
            }
        }
    } else if (h >= 0) {
        long k = FindKey(f, static_cast<size_t>(h), key);
        if (k >= 0) {
            const Line& line = lines[static_cast<size_t>(k)];
            // The value the line already holds, however spaced, leaves the file alone.
            if (TrimView(f.Value(line), kBlanks) != *value) {
                const bool last = static_cast<size_t>(k) + 1 == lines.size();
                std::string_view ending =
                    line.ending == 0 || (last && f.Ending(line) == "\r") ? std::string_view("\r\n") : f.Ending(line);
                content = Splice(f.content, line.start, EntryText(f.Name(line), *value).append(ending), LineEnd(line));
            }
        } else {
            // After the section's last entry: comments and blank lines below it lead
            // into the next section and stay with it.
            size_t at = static_cast<size_t>(h) + 1;
            const size_t end = lines[static_cast<size_t>(h)].sectionEnd;
            for (size_t i = at; i < end; ++i)
                if (lines[i].kind == LineKind::Entry || lines[i].kind == LineKind::Other) at = i + 1;
            const Line& before = lines[at - 1];
            std::string middle(EndingBeforeInsert(f, at - 1));
            middle += EntryText(key, *value) + "\r\n";
            content = Splice(f.content, before.start + before.length, middle, LineEnd(before));
        }
    } else {
        std::string middle;
        size_t from = f.content.size();
        if (!lines.empty()) {
            const Line& last = lines.back();
            middle = EndingBeforeInsert(f, lines.size() - 1);
            from = last.start + last.length;
        }
        middle += HeaderText(section) + "\r\n" + EntryText(key, *value) + "\r\n";
        content = Splice(f.content, from, middle, f.content.size());
    }
    if (!content) {
        lastWrite = {};
        return true;
    }

    // Synced once per flush: a setup of a few hundred keys saves in milliseconds.
    lastWrite = platform::ReplaceFileSafely(file, *content, platform::ReplaceOptions{.sync = false, .exchange = true});
    if (!lastWrite) {
        Cache().Erase(file);
        return false;
    }
    // What later reads see is the written file read and parsed afresh, exactly as another
    // process would see it (a huge file is not parsed twice for one key).
    Cache().Erase(file);
    return true;
}

platform::ReplaceResult LastWriteResult() { return lastWrite; }

platform::ReadResult ReadSettingsFile(const std::string& file) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    platform::ReadResult result;
    Load(file, &result);
    return result;
}

std::vector<std::string> SectionNames(const std::string& file) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    std::vector<std::string> names;
    const FilePtr f = Load(file);
    for (const Line& l : f->lines)
        if (l.kind == LineKind::Header) names.emplace_back(f->Name(l));
    return names;
}

std::vector<std::string> KeyNames(const std::string& file, const std::string& section) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    std::vector<std::string> names;
    const FilePtr f = Load(file);
    long h = FindSection(*f, StripSpaces(section));
    if (h < 0) return names;
    for (size_t i = static_cast<size_t>(h) + 1; i < f->lines[static_cast<size_t>(h)].sectionEnd; ++i)
        if (f->lines[i].kind == LineKind::Entry) names.emplace_back(f->Name(f->lines[i]));
    return names;
}

namespace testing {
unsigned long FilesRead() { return DiskReads().load(); }

void SetReadCheckpointHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    CheckpointHook() = std::move(hook);
}
}  // namespace testing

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

SettingsText SettingsText::FromFile(const std::string& file, platform::ReadResult* result) {
    SettingsText text;
    // Large enough for any value a console or an operator puts in these files.
    constexpr std::size_t kValueLimit = 1 << 16;
    std::lock_guard<std::mutex> lock(CacheMutex());
    platform::ReadResult read;
    const FilePtr f = Load(file, &read);
    if (result) *result = read;
    const StopCheck stop;
    // The reader answers from the first copy of a section and the first copy of a key.
    Section* current = nullptr;
    size_t seen = 0;
    for (const Line& line : f->lines) {
        if (++seen % kLinesPerCheck == 0 && Checkpoint(stop)) {
            if (result) *result = {platform::ReadStatus::Failed, EINTR};
            return SettingsText();
        }
        if (line.kind == LineKind::Header) {
            // Sections of a file are told apart by its own index: no look-up here.
            current = line.firstCopy ? &text.Append(std::string(f->Name(line))) : nullptr;
        } else if (line.kind == LineKind::Entry && current) {
            std::string key(f->Name(line));
            std::string value = CutTo(ReaderValue(*f, line), kValueLimit);
            current->AddIfNew(std::move(key), std::move(value));
        }
    }
    return text;
}

// Most sections hold a few keys: they are searched; a longer one gets its index.
constexpr size_t kSearchedKeys = 8;

std::string* SettingsText::Section::Find(const std::string& key) {
    if (entries.size() <= kSearchedKeys) {
        for (auto& entry : entries)
            if (SameName(entry.first, key)) return &entry.second;
        return nullptr;
    }
    const size_t at = index.Find(key, [this](size_t i) { return std::string_view(entries[i].first); });
    return at == FoldedIndex::kNpos ? nullptr : &entries[at].second;
}

bool SettingsText::Section::AddIfNew(std::string&& key, std::string&& value) {
    if (entries.size() < kSearchedKeys) {
        if (Find(key)) return false;
        entries.emplace_back(std::move(key), std::move(value));
        return true;
    }
    const auto nameOf = [this](size_t i) { return std::string_view(entries[i].first); };
    if (index.Empty())
        for (size_t i = 0; i < entries.size(); ++i) index.Insert(i, nameOf);
    entries.emplace_back(std::move(key), std::move(value));
    if (index.Insert(entries.size() - 1, nameOf) == entries.size() - 1) return true;
    // Taken: the texts go back to the caller untouched.
    key = std::move(entries.back().first);
    value = std::move(entries.back().second);
    entries.pop_back();
    return false;
}

// Sections appended whole (a file read, another text adopted) are indexed at the first
// look-up that needs them: a read-and-save of a huge file never builds the index.
void SettingsText::IndexAll() const {
    for (; indexed_ < sections_.size(); ++indexed_)
        index_.Insert(indexed_, [this](size_t i) { return std::string_view(sections_[i].name); });
}

size_t SettingsText::Indexed(std::string_view name) const {
    return index_.Find(name, [this](size_t i) { return std::string_view(sections_[i].name); });
}

const SettingsText::Section* SettingsText::Find(const std::string& name) const {
    std::lock_guard<std::mutex> lock(*indexLock_);
    IndexAll();
    const size_t at = Indexed(name);
    return at == FoldedIndex::kNpos ? nullptr : &sections_[at];
}

SettingsText::Section& SettingsText::Append(std::string name) {
    sections_.push_back(Section{std::move(name), {}, {}});
    return sections_.back();
}

SettingsText::Section& SettingsText::SectionNamed(const std::string& name) {
    std::lock_guard<std::mutex> lock(*indexLock_);
    IndexAll();
    const size_t at = Indexed(name);
    if (at != FoldedIndex::kNpos) return sections_[at];
    return Append(name);  // indexed at the next look-up
}

bool SettingsText::Set(const std::string& sectionName, const std::string& keyName, const std::string& value) {
    const std::string section = StripSpaces(sectionName), key = StripSpaces(keyName);
    if (!WritableSection(section) || !WritableKey(key) || !WritableValue(value)) return false;
    Section& s = SectionNamed(section);
    if (std::string* held = s.Find(key))
        *held = value;
    else
        s.AddIfNew(std::string(key), std::string(value));
    return true;
}

bool SettingsText::SetInteger(const std::string& section, const std::string& key, int64_t value) {
    return Set(section, key, FormatFixed(static_cast<double>(value), 16, 0));
}

bool SettingsText::SetBool(const std::string& section, const std::string& key, bool value) {
    return Set(section, key, YesNoText(value));
}

void SettingsText::Adopt(const SettingsText& other, const std::string& onlySection) {
    SettingsText copy = other;
    Adopt(std::move(copy), onlySection);
}

void SettingsText::Adopt(SettingsText&& other, const std::string& onlySection) {
    std::lock_guard<std::mutex> lock(*indexLock_);
    IndexAll();
    // Only this text's own sections are looked up: `other` holds each name once.
    if (onlySection.empty()) sections_.reserve(sections_.size() + other.sections_.size());
    for (Section& s : other.sections_) {
        if (!onlySection.empty() && !SameName(s.name, onlySection)) continue;
        const size_t at = Indexed(s.name);
        if (at == FoldedIndex::kNpos) {  // a section this text lacks comes over whole
            sections_.push_back(std::move(s));
            continue;
        }
        Section& mine = sections_[at];
        mine.entries.reserve(mine.entries.size() + s.entries.size());
        if (mine.entries.size() + s.entries.size() > kSearchedKeys)
            mine.index.Reserve(mine.entries.size() + s.entries.size());
        for (auto& [key, value] : s.entries) mine.AddIfNew(std::move(key), std::move(value));
    }
}

const std::string* SettingsText::Find(const std::string& section, const std::string& key) const {
    if (const Section* s = Find(section)) return const_cast<Section*>(s)->Find(key);
    return nullptr;
}

std::string SettingsText::Text() const {
    std::string out;
    size_t total = 0;
    for (const Section& s : sections_) {
        total += s.name.size() + 4;
        for (const auto& [key, value] : s.entries) total += key.size() + value.size() + 3;
    }
    out.reserve(total);
    for (const Section& s : sections_) {
        out.append("[").append(s.name).append("]\r\n");
        for (const auto& [key, value] : s.entries) out.append(key).append("=").append(value).append("\r\n");
    }
    return out;
}

}  // namespace inhouse::inifile
