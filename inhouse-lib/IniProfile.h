#pragma once
// Private-profile access to INI-style settings files, behaving as the Windows profile
// calls do: case-insensitive names, trimmed and unquoted values, ';' comments, first
// match wins, new keys after a section's last entry, new sections at the end.
// Lines end in CRLF, LF or a lone CR; new lines are written with CRLF.  Every write
// replaces the file through platform::ReplaceFileSafely without syncing; FlushProfile
// syncs.  A parsed copy of each recent file is kept while stat shows the same file (same
// inode, size and times), so reading hundreds of keys of an unchanged file opens it
// once; sections and keys are found through indexes.  Files over 4 GiB are not read.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace inhouse::inifile {

inline constexpr std::size_t kDefaultBufferSize = 1024;

// The value of section/key, or the default (minus trailing blanks) when missing;
// both cut to bufferSize - 1 characters.  bufferSize 0 gives "".
std::string GetProfileString(const std::string& file, const std::string& section, const std::string& key,
                             const std::string& defaultText, std::size_t bufferSize = kDefaultBufferSize);

// Writes key=value; no value deletes the key, no key deletes the section.  False when the
// file cannot be written (missing folder, read-only, not a regular file), cannot be read
// whole first, or a name could not be read back (line break, outer tabs, a key with "="
// or starting with "[" or ";").  LastWriteResult says why.
bool WriteProfileString(const std::string& file, const std::optional<std::string>& section,
                        const std::optional<std::string>& key, const std::optional<std::string>& value);

// Whether `file` can be read whole (Missing when absent), loading it for the reads that
// follow: a start-up that checks its file first and then reads hundreds of keys opens
// it once.  Failed with EINTR when a termination request (ProgramClosing raised while
// it ran) stopped the read; while closing, that file then keeps reading as failed, so
// nothing is written over it from defaults.
platform::ReadResult ReadSettingsFile(const std::string& file);

// Names of the sections (all copies) or of a section's keys, in file order.
std::vector<std::string> SectionNames(const std::string& file);
std::vector<std::string> KeyNames(const std::string& file, const std::string& section);

// Syncs the file and its folder.  True when the file exists and was synced.
bool FlushProfile(const std::string& file);

// Why the calling thread's last WriteProfileString or FlushProfile failed (ok when it
// did not): NoSpace, NotPermitted, ReadOnly, NotRegularFile, or Failed with the errno
// (EINVAL for a name or value that cannot be written).
platform::ReplaceResult LastWriteResult();

namespace testing {
unsigned long FilesRead();  // times a settings file was read from disk in this process
// Called where a long read looks for a termination request (tests raise one there).
void SetReadCheckpointHook(std::function<void()> hook);
}  // namespace testing

}  // namespace inhouse::inifile
