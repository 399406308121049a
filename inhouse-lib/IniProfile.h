#pragma once
// Private-profile access to INI-style settings files, behaving as the Windows profile
// calls do: case-insensitive names, trimmed and unquoted values, ';' comments, first
// match wins, new keys after a section's last entry, new sections at the end.
// Lines end in CRLF, LF or a lone CR; new lines are written with CRLF.  Every write
// replaces the file through platform::ReplaceFileSafely without syncing; FlushProfile
// syncs.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace inifile {

inline constexpr std::size_t DefaultBufferSize = 1024;

// The value of section/key, or the default (minus trailing blanks) when missing;
// both cut to bufferSize - 1 characters.  bufferSize 0 gives "".
std::string GetProfileString(const std::string& file, const std::string& section, const std::string& key,
                             const std::string& defaultText, std::size_t bufferSize = DefaultBufferSize);

// Writes key=value; no value deletes the key, no key deletes the section.  False when the
// file cannot be written (missing folder, read-only, not a regular file), cannot be read
// whole first, or a name could not be read back (line break, outer tabs, a key with "="
// or starting with "[" or ";").  LastWriteResult says why.
bool WriteProfileString(const std::string& file, const std::optional<std::string>& section,
                        const std::optional<std::string>& key, const std::optional<std::string>& value);

// Names of the sections (all copies) or of a section's keys, in file order.
std::vector<std::string> SectionNames(const std::string& file);
std::vector<std::string> KeyNames(const std::string& file, const std::string& section);

// Syncs the file and its folder.  True when the file exists and was synced.
bool FlushProfile(const std::string& file);

// Why the calling thread's last WriteProfileString or FlushProfile failed (ok when it
// did not): NoSpace, NotPermitted, ReadOnly, NotRegularFile, or Failed with the errno
// (EINVAL for a name or value that cannot be written).
platform::ReplaceResult LastWriteResult();

}  // namespace inifile
