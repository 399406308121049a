// Settings files with the Windows private-profile rules.  The file is parsed into
// lines that keep their exact bytes, so a write changes only the affected line and
// every other byte (comments, spacing, LF or CRLF endings) survives.
#include "IniProfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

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
    bool exists = false;
    mode_t mode = 0;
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

std::vector<Line> Parse(const std::string& content) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        std::string text, ending;
        if (nl == std::string::npos) {
            text = content.substr(pos);
            pos = content.size();
        } else {
            text = content.substr(pos, nl - pos);
            ending = "\n";
            pos = nl + 1;
        }
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
            ending = "\r" + ending;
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

bool ReadWholeFile(const std::string& path, std::string& content, struct stat& st) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    content.clear();
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        content.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// Parsed copies of recently used files.  The file is read on every call (it is small)
// and parsed again only when its bytes differ, so a change made by anyone else is seen
// at once, however quickly it follows ours.
std::mutex& CacheMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, ParsedFile>& Cache() {
    static std::map<std::string, ParsedFile> cache;
    return cache;
}
constexpr size_t CacheLimit = 32;

// Caller holds CacheMutex.
const ParsedFile& Load(const std::string& path) {
    auto& cache = Cache();
    std::string content;
    struct stat st {};
    if (!ReadWholeFile(path, content, st)) {
        cache.erase(path);
        static const ParsedFile missing;
        return missing;
    }
    auto it = cache.find(path);
    if (it != cache.end() && it->second.content == content) {
        it->second.mode = st.st_mode & 07777;
        return it->second;
    }
    if (it == cache.end() && cache.size() >= CacheLimit) cache.erase(cache.begin());
    ParsedFile& slot = cache[path];
    slot.lines = Parse(content);
    slot.content = std::move(content);
    slot.exists = true;
    slot.mode = st.st_mode & 07777;
    return slot;
}

std::string ParentFolder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Written beside the target and renamed over it: a reader or a crashing program sees
// the old file or the new one, never a part.  No sync here; FlushProfile makes it
// durable.  An existing target is swapped out (RENAME_EXCHANGE) rather than renamed
// over, because ext4 starts writing back the new data at every rename that replaces a
// file, which made a setup save of a few hundred keys take most of a second.  The cost:
// until FlushProfile, a power cut may leave an empty file where a plain rename would
// usually have left the old one.
bool ReplaceFile(const std::string& path, const std::string& content, mode_t mode, bool targetExists) {
    static std::atomic<unsigned> counter{0};
    std::string temp = path + ".~" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    const char* p = content.data();
    size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    if (ok && targetExists && ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlink(temp.c_str());  // now the old content
        return true;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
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

}  // namespace

std::string GetProfileString(const std::string& file, const std::string& section, const std::string& key,
                             const std::string& defaultText, std::size_t bufferSize) {
    if (bufferSize == 0) return {};
    std::string value;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(CacheMutex());
        const ParsedFile& f = Load(file);
        long h = FindSection(f.lines, StripSpaces(section));
        if (h >= 0) {
            long k = FindKey(f.lines, static_cast<size_t>(h), StripSpaces(key));
            if (k >= 0) {
                const Line& line = f.lines[static_cast<size_t>(k)];
                value = line.text.substr(line.valueAt);
                found = true;
            }
        }
    }
    if (!found) {
        std::string d = defaultText;
        size_t e = d.find_last_not_of(' ');
        d.erase(e == std::string::npos ? 0 : e + 1);
        return CutTo(d, bufferSize);
    }
    // The caller gets a C string on Windows: nothing after a NUL byte.
    size_t nul = value.find('\0');
    if (nul != std::string::npos) value.erase(nul);
    value = Trim(value, Blanks);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return CutTo(value, bufferSize);
}

bool WriteProfileString(const std::string& file, const std::optional<std::string>& sectionArg,
                        const std::optional<std::string>& keyArg, const std::optional<std::string>& value) {
    if (!sectionArg) return false;  // a bare flush request: nothing is cached unwritten
    const std::string section = StripSpaces(*sectionArg);
    const std::string key = keyArg ? StripSpaces(*keyArg) : std::string();
    // A line break in a name or value would split the line and could plant other keys
    // or sections; a key holding "=" could never be read back and would shadow another.
    if (HasLineBreak(section) || section.find(']') != std::string::npos) return false;
    if (keyArg && (HasLineBreak(key) || key.find('=') != std::string::npos)) return false;
    if (value && HasLineBreak(*value)) return false;
    if (section.find('\0') != std::string::npos || key.find('\0') != std::string::npos ||
        (value && value->find('\0') != std::string::npos))
        return false;

    std::lock_guard<std::mutex> lock(CacheMutex());
    const ParsedFile& current = Load(file);
    // A file without write bits is read-only even to a process (root) that could write it.
    if (current.exists && (::access(file.c_str(), W_OK) != 0 || (current.mode & 0222) == 0)) return false;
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
            std::string text = line.name + "=" + *value;
            if (text != line.text) {
                line = Classify(text, line.ending.empty() ? "\r\n" : line.ending);
                changed = true;
            }
        } else {
            // After the section's last non-blank line, so a blank separator stays below.
            size_t end = SectionEnd(lines, static_cast<size_t>(h));
            size_t at = end;
            while (at > static_cast<size_t>(h) + 1 && lines[at - 1].kind == LineKind::Blank) --at;
            if (lines[at - 1].ending.empty()) lines[at - 1].ending = "\r\n";
            lines.insert(lines.begin() + static_cast<long>(at), Classify(key + "=" + *value, "\r\n"));
            changed = true;
        }
    } else {
        if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = "\r\n";
        lines.push_back(Classify("[" + section + "]", "\r\n"));
        lines.push_back(Classify(key + "=" + *value, "\r\n"));
        changed = true;
    }
    if (!changed) return true;

    const mode_t mode = current.exists ? current.mode : 0666;
    std::string content = Join(lines);
    if (!ReplaceFile(file, content, mode, current.exists)) {
        Cache().erase(file);
        return false;
    }
    // The umask may have narrowed the new file: an existing file keeps its own mode.
    if (current.exists) ::chmod(file.c_str(), mode);
    ParsedFile& slot = Cache()[file];
    slot.lines = std::move(lines);
    slot.content = std::move(content);
    slot.exists = true;
    slot.mode = mode;
    return true;
}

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
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    int dir = ::open(ParentFolder(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        // The rename that put the file in place lives in the folder.
        if (::fsync(dir) != 0) ok = false;
        ::close(dir);
    }
    return ok;
}

}  // namespace inifile
