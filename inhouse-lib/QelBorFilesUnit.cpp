// Typed settings-file readers and writers over the profile layer.
#include "inhouse/QelBorFilesUnit.h"

#include <sys/stat.h>

#include <cstdio>

#include "inhouse/QelBorGenUnit.h"
#include "platform/Files.h"

namespace {
using inhouse::kIniMissingSentinel;

// The missing-key convention: the default comes back exactly when the key is absent
// (a stored copy of the sentinel therefore reads as absent too).
bool ReadPresent(const std::string& file, const std::string& section, const std::string& key, std::string& text) {
    // The sentinel default comes back only when the section or key is missing; a present value is
    // cut to 1023 characters, one less than the buffer size.
    text = inhouse::inifile::GetProfileString(file, section, key, kIniMissingSentinel,
                                              inhouse::inifile::kDefaultBufferSize);
    return text != kIniMissingSentinel;
}
}  // namespace

bool ReadIniString(const std::string& file, const std::string& section, const std::string& key, std::string& value) {
    std::string text;
    if (!ReadPresent(file, section, key, text)) return false;
    value = text;
    return true;
}

// The result is parsed into a local first, so the caller's value changes only when the key is
// present and ParseInteger accepts the text.
bool ReadIniInteger(const std::string& file, const std::string& section, const std::string& key, int32_t& value) {
    std::string text;
    int32_t number = 0;
    if (!ReadPresent(file, section, key, text) || !ParseInteger(text, number)) return false;
    value = number;
    return true;
}

bool ReadIniUnsigned(const std::string& file, const std::string& section, const std::string& key, uint32_t& value,
                     int base) {
    std::string text;
    uint32_t number = 0;
    if (!ReadPresent(file, section, key, text) || !ParseUnsigned(text, number, base)) return false;
    value = number;
    return true;
}

// Any present text other than exactly "YES", such as "yes" or an empty value, reads as false while
// the call still returns true.
bool ReadIniBool(const std::string& file, const std::string& section, const std::string& key, bool& value) {
    std::string text;
    if (!ReadPresent(file, section, key, text)) return false;
    value = text == "YES";
    return true;
}

bool WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) {
    return inhouse::inifile::WriteProfileString(file, section, key, value);
}

bool WriteIniInteger(const std::string& file, const std::string& section, const std::string& key, int64_t value) {
    // Zero decimals gives plain digits. For example, -42 takes FormatFixed's whole-number path and
    // becomes "-42".
    return inhouse::inifile::WriteProfileString(file, section, key, FormatFixed(static_cast<double>(value), 16, 0));
}

bool WriteIniBool(const std::string& file, const std::string& section, const std::string& key, bool value) {
    return inhouse::inifile::WriteProfileString(file, section, key, YesNoText(value));
}

bool FlushSettingsFile(const std::string& file) {
    bool ok = inhouse::inifile::FlushProfile(file);
    // This runs after the profile sync and flushes every open C stdio output stream. The result
    // reports only the profile sync.
    std::fflush(nullptr);
    return ok;
}

std::string FileNameStem(const std::string& path) {
    // The path is cut to 259 characters and trimmed of spaces, and an all-space path gives "". For
    // example, " /a/b.c/unit.cfg.bak " becomes "unit", because the dot is searched only after the
    // last slash.
    std::string text = path.substr(0, 259);
    size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    text = text.substr(b, text.find_last_not_of(' ') - b + 1);
    size_t slash = text.find_last_of('/');
    if (slash != std::string::npos) text.erase(0, slash + 1);
    size_t dot = text.find('.');
    if (dot != std::string::npos) text.erase(dot);
    return text;
}

bool FileIsProtected(const std::string& path) {
    platform::FileAttributes a = platform::GetFileAttributes(path);
    if (!a.exists) return false;
    struct stat st {};
    // A file whose attributes say it exists but which stat cannot read counts as protected.
    if (::stat(path.c_str(), &st) != 0) return true;
    // No write bit at all is the read-only attribute, whoever runs the program.
    if ((st.st_mode & 0222) == 0) return true;
    // A file flagged normal is unprotected when some write bit is set; otherwise the read-only
    // flag decides.
    if (a.normal) return false;
    return a.readOnly;
}
