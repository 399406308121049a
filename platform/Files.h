#pragma once
// File attributes, existence and the current folder.
#include <string>

namespace platform {

struct FileAttributes {
    bool exists = false;
    bool directory = false;
    bool readOnly = false;  // the process may not write it
    bool normal = false;    // a plain writable regular file
};
FileAttributes GetFileAttributes(const std::string& path);

std::string CurrentDirectory();
bool ChangeDirectory(const std::string& path);

// Writes `data` to `path` by writing a sibling temporary file, syncing it and renaming
// it over the target, so a crash leaves either the old or the new file, never a mix.
bool ReplaceFileAtomically(const std::string& path, const std::string& data);

// Every file in `folder` whose name starts with `prefix` and ends with `suffix`
// (case-sensitive), regular files only.
bool AnyFileMatches(const std::string& folder, const std::string& prefix, const std::string& suffix);

}  // namespace platform
