#pragma once
// File attributes, existence and the current folder.
#include <string>
#include <string_view>
#include <vector>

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

// The one way a user's file is written (settings, setups, configuration, positions,
// backups, reports): `data` goes to a sibling under a unique name, is synced and renamed
// over `path`, so a crash, a kill or a full disk leaves the old file or the new one,
// never a mix. The old file's mode and owner are kept. A link at `path` is replaced
// itself, never written through (a planted link must not redirect a save). Anything at
// `path` that is not a regular file or a link (folder, FIFO, device) is refused at
// once, before anything is written, so a save can never block or land in a device.
enum class ReplaceStatus {
    Ok,
    NoSpace,         // full disk or quota: the old file is untouched
    NotPermitted,    // folder not writable, read-only file system
    ReadOnly,        // the file itself is read-only (see ReplaceOptions::refuseReadOnly)
    NotRegularFile,  // a folder, FIFO, socket or device at the name
    Failed           // any other error (errno in ReplaceResult::error)
};

struct ReplaceResult {
    ReplaceStatus status = ReplaceStatus::Ok;
    int error = 0;  // errno of the failing step, 0 on success
    bool ok() const { return status == ReplaceStatus::Ok; }
    explicit operator bool() const { return ok(); }
    // Plain words for a box or a log line ("no space left on device", ...).
    std::string Reason() const;
};

struct ReplaceOptions {
    // Sync the data and the folder before returning. Off only for callers that sync
    // later themselves (the settings layer syncs once per flush).
    bool sync = true;
    // Swap the new file in with an exchange rename and drop the old copy: on ext4 a
    // rename that replaces a file starts write-back at once, which made per-key settings
    // writes slow. Until the next sync a power cut may leave an empty file.
    bool exchange = false;
    // A file without write permission for this user (or with no write bit at all, even
    // for root) is the user's "do not change" and is refused with ReadOnly.
    bool refuseReadOnly = true;
    // Mode for the new file; -1 keeps the old file's mode, or 0666 & ~umask for a new one.
    // A backup takes its source's mode, so a private file's copy stays private.
    int mode = -1;
};

ReplaceResult ReplaceFileSafely(const std::string& path, std::string_view data, ReplaceOptions options = {});

// The checks ReplaceFileSafely makes before it writes anything: Ok when it would go on
// to write, else the status it would refuse with (ReadOnly, NotRegularFile, or the
// error of a file system that is read-only or cannot be asked).
ReplaceResult CheckReplaceable(const std::string& path, const ReplaceOptions& options = {});

// A save killed between writing beside and renaming leaves "<name>.~<pid>_<n>" (or the
// hidden ".~<pid>_<n>" of a name too long for the suffix). Removes such files of this
// user in `folder` whose process is gone, and returns their paths.
std::vector<std::string> RemoveLeftoverTemporaries(const std::string& folder);

// Reads a whole regular file. Opened without blocking, so a FIFO or device at the name
// is refused instead of hanging a start-up; a read error part-way is an error, never a
// short file (a writer must not rewrite a file from half of it).
enum class ReadStatus {
    Ok,
    Missing,         // nothing at the name
    NotRegularFile,  // a folder, FIFO, socket or device
    Failed           // open or read failed (errno in ReadResult::error)
};

struct ReadResult {
    ReadStatus status = ReadStatus::Ok;
    int error = 0;
    unsigned mode = 0;  // permission bits of the file read
    bool ok() const { return status == ReadStatus::Ok; }
    explicit operator bool() const { return ok(); }
    std::string Reason() const;
};

// With `followLink` false a link at the name is refused (NotRegularFile, error ELOOP):
// for a copy that must come from the file itself, never from where a link points.
ReadResult ReadRegularFile(const std::string& path, std::string& content, bool followLink = true);

// Every file in `folder` whose name starts with `prefix` and ends with `suffix`
// (case-sensitive), regular files only.
bool AnyFileMatches(const std::string& folder, const std::string& prefix, const std::string& suffix);

}  // namespace platform
