/*
 * File helpers over POSIX calls: attribute queries, the working folder, reading a regular file
 * whole, finding names in a folder, and replacing a file by writing a temporary beside it and
 * renaming it over the name. Check runs before any byte is written. TemporaryName and
 * TemporaryOwner share one name format, so RemoveLeftoverTemporaries can find copies left by dead
 * processes. Failures map errno onto ReplaceStatus or ReadStatus, whose Reason turns them into
 * lower-case words.
 */
#include "Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

FileAttributes GetFileAttributes(const std::string& path) {
    FileAttributes a;
    struct stat st {};
    // stat follows links, so a dangling link or an empty path reads as not existing, with every
    // flag false.
    if (path.empty() || stat(path.c_str(), &st) != 0) return a;
    a.exists = true;
    a.directory = S_ISDIR(st.st_mode);
    // A file with no write bit at all counts as read-only even for root, as the
    // read-only attribute of the original platform binds administrators too.
    a.readOnly = access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0;
    // Normal means regular and writable, so a folder is never normal.
    a.normal = S_ISREG(st.st_mode) && !a.readOnly;
    return a;
}

std::string CurrentDirectory() {
    std::vector<char> buf(PATH_MAX);
    // getcwd fails with ERANGE when the buffer is too short, so the buffer doubles until the path
    // fits; any other error gives an empty string.
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

bool ChangeDirectory(const std::string& path) { return !path.empty() && chdir(path.c_str()) == 0; }

namespace {

std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    // For example, "a/b.txt" gives "a", "/x" gives "/" and "x" gives ".".
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

namespace {

ReplaceStatus StatusOf(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    // A full disk, an exceeded quota and the file-size limit all read as no space.
    case EFBIG: return ReplaceStatus::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS: return ReplaceStatus::NotPermitted;
    default: return ReplaceStatus::Failed;
    }
}

ReplaceResult Failure(int error) { return {StatusOf(error), error}; }

bool WriteAllBytes(int fd, std::string_view data, int& error) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        // A write that returns 0 while bytes are left counts as a full device, so the loop cannot
        // spin.
        if (n == 0) {
            error = ENOSPC;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

void SyncFolderOf(const std::string& path) {
    int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        // Syncing the folder makes the rename itself durable; a failure here is not reported, as
        // the data is already in place.
        fsync(dir);
        close(dir);
    }
}

}  // namespace

std::string ReplaceResult::Reason() const {
    switch (status) {
    case ReplaceStatus::Ok: return {};
    case ReplaceStatus::NoSpace: return "no space left on the device";
    case ReplaceStatus::ReadOnly: return "the file is read-only";
    case ReplaceStatus::NotRegularFile: return "not a regular file";
    case ReplaceStatus::NotPermitted:
    case ReplaceStatus::Failed: break;
    }
    // NotPermitted and Failed fall through to the system's text with its first letter lowered, so
    // "Permission denied" becomes "permission denied"; error 0 gives "failed".
    std::string text = error ? std::strerror(error) : "failed";
    if (!text.empty()) text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

namespace {

// The pre-write checks; `old` and `existingFile` describe what is at the name.
ReplaceResult Check(const std::string& path, const ReplaceOptions& options, struct stat& old, bool& existingFile) {
    existingFile = false;
    if (path.empty()) return {ReplaceStatus::Failed, ENOENT};
    // lstat does not follow a link, so a symlink at the name is left to the rename, which replaces
    // the link itself and not its target.
    if (lstat(path.c_str(), &old) == 0) {
        if (S_ISREG(old.st_mode)) {
            existingFile = true;
            if (options.refuseReadOnly) {
                // access answers for this process's user, and the all-clear write-bit test below
                // also catches root, whom access lets write anyway.
                if (access(path.c_str(), W_OK) != 0) {
                    // A read-only file system is a failed save, not the user's "do not change".
                    if (errno == EROFS) return Failure(EROFS);
                    return {ReplaceStatus::ReadOnly, EACCES};
                }
                if ((old.st_mode & 0222) == 0) return {ReplaceStatus::ReadOnly, EACCES};
            }
        } else if (!S_ISLNK(old.st_mode)) {
            return {ReplaceStatus::NotRegularFile, S_ISDIR(old.st_mode) ? EISDIR : EINVAL};
        }
    } else if (errno != ENOENT) {
        return Failure(errno);
    }
    return {};
}

constexpr const char* kTempMark = ".~";

// Beside `path` under a unique name. The suffix must not make a valid name too long:
// then a hidden short name in the same folder (the rename is within one folder either way).
std::string TemporaryName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    // For example, the third save of "notes.txt" by process 1234 gives "notes.txt.~1234_2", since
    // the counter starts at 0.
    const std::string suffix = kTempMark + std::to_string(getpid()) + "_" + std::to_string(counter++);
    const auto slash = path.rfind('/');
    const std::size_t nameLength = slash == std::string::npos ? path.size() : path.size() - slash - 1;
    if (nameLength + suffix.size() <= NAME_MAX) return path + suffix;
    // When that would be too long, the name is the suffix alone in the same folder, such as
    // "dir/.~1234_2", which begins with a dot.
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + suffix;
}

// The process id of a name TemporaryName makes, or 0.
pid_t TemporaryOwner(const std::string& name) {
    const auto mark = name.rfind(kTempMark);
    if (mark == std::string::npos) return 0;
    const std::string tail = name.substr(mark + 2);
    const auto underscore = tail.find('_');
    // Only a tail of digits, one underscore and digits on both sides passes: "1234_2" passes,
    // while "_2", "1234_", "1_2_3" and "12a_3" do not.
    if (underscore == std::string::npos || underscore == 0 || underscore + 1 == tail.size() ||
        tail.find_first_not_of("0123456789_") != std::string::npos ||
        tail.find('_', underscore + 1) != std::string::npos)
        return 0;
    // At most nine digits keep the value within int range before the conversion.
    if (underscore > 9) return 0;
    return pid_t(std::atol(tail.substr(0, underscore).c_str()));
}

}  // namespace

ReplaceResult CheckReplaceable(const std::string& path, const ReplaceOptions& options) {
    struct stat old {};
    bool existingFile = false;
    return Check(path, options, old, existingFile);
}

std::vector<std::string> RemoveLeftoverTemporaries(const std::string& folder) {
    std::vector<std::string> removed;
    const std::string base = folder.empty() ? std::string(".") : folder;
    DIR* dir = opendir(base.c_str());
    if (!dir) return removed;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        const pid_t owner = TemporaryOwner(name);
        // This process's own temporaries may belong to a save in progress, and names that parse to
        // no pid are skipped.
        if (owner <= 0 || owner == getpid()) continue;
        // A living process (or one we may not ask about) may be in the middle of its save.
        if (kill(owner, 0) == 0 || errno != ESRCH) continue;
        const std::string full = base + "/" + name;
        struct stat st {};
        // Only regular files owned by this user are removed, and lstat keeps a link from being
        // followed.
        if (lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        if (unlink(full.c_str()) == 0) removed.push_back(full);
    }
    closedir(dir);
    return removed;
}

ReplaceResult ReplaceFileSafely(const std::string& path, std::string_view data, ReplaceOptions options) {
    struct stat old {};
    bool existingFile = false;
    if (ReplaceResult refused = Check(path, options, old, existingFile); !refused.ok()) return refused;

    const std::string temp = TemporaryName(path);
    // A new file gets 0666 less the umask from the kernel itself (reading the umask is
    // not thread-safe); an old file's exact mode is put back below.
    const bool keepMode = existingFile || options.mode >= 0;
    // O_EXCL with O_NOFOLLOW makes the open fail on any existing entry or link under the temporary
    // name instead of writing through it. 0600 keeps the file private until fchmod sets its final
    // mode.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, keepMode ? 0600 : 0666);
    if (fd < 0) return Failure(errno);

    int error = 0;
    bool ok = true;
    if (keepMode) {
        // options.mode wins over the old file's bits; 07777 also carries setuid, setgid and
        // sticky.
        const mode_t mode = options.mode >= 0 ? mode_t(options.mode) : (old.st_mode & 07777);
        if (fchmod(fd, mode) != 0) {
            error = errno;
            ok = false;
        }
    }
    if (ok && existingFile) {
        // Root saving a user's file must not hand it to root; a plain user cannot change
        // the owner and keeps what the folder gives, which is the best that can be had.
        struct stat mine {};
        if (fstat(fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid)) {
            // First owner and group together; if that is refused, the group alone, which a plain
            // user may set to a group they belong to.
            if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, uid_t(-1), old.st_gid) != 0) {
                // Keeping the group failed too: the mode must not give the new group more.
                fchmod(fd, (options.mode >= 0 ? mode_t(options.mode) : (old.st_mode & 07777)) & ~mode_t(0070));
            }
        }
    }
    // Once ok is false, later steps are skipped, but the temporary is still closed and removed
    // below.
    ok = ok && WriteAllBytes(fd, data, error);
    if (ok && options.sync && fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    // close can report a delayed write error, so its failure also fails the save.
    if (close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok) {
        bool swapped = false;
        if (options.exchange && existingFile) {
            // RENAME_EXCHANGE swaps the two names atomically, leaving the old content at temp to
            // be deleted; if the exchange fails, the plain rename below runs instead.
            if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
                swapped = true;
                unlink(temp.c_str());  // now the old content
            }
        }
        if (!swapped && rename(temp.c_str(), path.c_str()) != 0) {
            error = errno;
            ok = false;
        }
    }
    if (!ok) {
        unlink(temp.c_str());
        // Renaming onto a folder gives EISDIR, which is reported as not a regular file.
        if (error == EISDIR) return {ReplaceStatus::NotRegularFile, error};
        return Failure(error);
    }
    // The folder is synced only after a successful rename.
    if (options.sync) SyncFolderOf(path);
    return {};
}

std::string ReadResult::Reason() const {
    switch (status) {
    case ReadStatus::Ok: return {};
    case ReadStatus::Missing: return "no such file";
    case ReadStatus::NotRegularFile: return error == ELOOP ? "a link, not followed" : "not a regular file";
    case ReadStatus::Failed: break;
    }
    std::string text = error ? std::strerror(error) : "failed";
    if (!text.empty()) text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

ReadResult ReadRegularFile(const std::string& path, std::string& content, bool followLink) {
    content.clear();
    // O_NONBLOCK keeps open from hanging on a FIFO, and O_NOCTTY keeps a terminal from becoming
    // the controlling one; the fstat test below then rejects both.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        // ENOTDIR means a path component is a file, so it counts as missing.
        if (errno == ENOENT || errno == ENOTDIR) return {ReadStatus::Missing, errno};
        // With O_NOFOLLOW, a symlink as the last component fails with ELOOP, reported as a link
        // not followed.
        if (errno == ELOOP && !followLink) return {ReadStatus::NotRegularFile, ELOOP};
        return {ReadStatus::Failed, errno};
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        return {ReadStatus::Failed, error};
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return {ReadStatus::NotRegularFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL};
    }
    // The size only sizes the reserve; reading to end of file takes whatever the file holds, even
    // if it grows or shrinks meanwhile.
    if (st.st_size > 0) content.reserve(size_t(st.st_size));
    char buf[16384];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            content.clear();
            return {ReadStatus::Failed, error};
        }
        if (n == 0) break;
        content.append(buf, size_t(n));
    }
    close(fd);
    // The permission bits are returned with the content.
    return {ReadStatus::Ok, 0, unsigned(st.st_mode & 07777)};
}

bool AnyFileMatches(const std::string& folder, const std::string& prefix, const std::string& suffix) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        // Names shorter than prefix plus suffix are skipped first, so the two parts cannot
        // overlap: with prefix "ab" and suffix "b", the name "ab" is rejected.
        if (name.size() < prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        struct stat st {};
        std::string full = (folder.empty() ? std::string(".") : folder) + "/" + name;
        // stat follows links, so a link to a regular file counts; the first regular match ends the
        // search.
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace platform
