#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Files.h"

namespace platform {

namespace {

// A folder only this user can change: ours, a real folder (not a link to one), and not
// writable by group or others, so nobody else can plant or swap the lock in it.
bool OwnPrivateFolder(const std::string& path, std::string& why) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode))
        why = path + " is not a folder";
    else if (st.st_uid != geteuid())
        why = path + " belongs to another user";
    else if (st.st_mode & 022)
        why = path + " may be written by other users";
    else
        return true;
    return false;
}

std::string LockFileName(const std::string& name) {
    std::string safe;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_';
        safe += plain ? c : '_';
    }
    return safe + ".lock";
}

std::string TempRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && tmp[0] == '/' ? tmp : "/tmp";
}

}  // namespace

SingleInstanceGuard::~SingleInstanceGuard() { Release(); }

namespace {

enum class LockResult { Locked, Busy, Planted, Failed };

// Opens and locks `path`: a regular file of this user with one name, created 0600 if
// missing. Planted: something else sits at the name, so it is not ours to use.
LockResult LockFile(const std::string& path, int& fd, std::string& why) {
    struct stat there {};
    if (lstat(path.c_str(), &there) == 0 &&
        (!S_ISREG(there.st_mode) || there.st_uid != geteuid() || there.st_nlink != 1)) {
        why = path + (S_ISLNK(there.st_mode)      ? " is a link"
                      : !S_ISREG(there.st_mode)   ? " is not a regular file"
                      : there.st_uid != geteuid() ? " belongs to another user"
                                                  : " has other names (hard links)");
        return LockResult::Planted;
    }
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        why = path + ": " + std::strerror(errno);
        return LockResult::Failed;
    }
    // Checked again on what was opened: the name may have been swapped meanwhile.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
        close(fd);
        fd = -1;
        why = path + " is not a lock file of this user";
        return LockResult::Planted;
    }
    int rc;
    while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc == 0) return LockResult::Locked;
    const int error = errno;
    close(fd);
    fd = -1;
    why = path + ": " + std::strerror(error);
    return error == EWOULDBLOCK ? LockResult::Busy : LockResult::Failed;
}

}  // namespace

SingleInstanceStatus SingleInstanceGuard::TryAcquire(const std::string& name) {
    Release();
    std::string why, tried;
    auto note = [&](const std::string& reason) { tried += (tried.empty() ? "" : "; ") + reason; };
    auto busy = [&](const std::string& path) {
        Release();
        status_ = SingleInstanceStatus::AlreadyRunning;
        reason_ = "another copy runs (it holds " + path + ")";
        return status_;
    };

    // Two locks. The per-user one keeps one copy per user; the one in the start-up folder,
    // beside the files the copies would share, is found by every copy started there
    // whatever its environment (a copy without XDG_RUNTIME_DIR, or with another TMPDIR,
    // would look for the per-user lock elsewhere).
    std::string places[2];
    size_t count = 0;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        // The runtime folder may itself be reached through a link; what counts is the folder.
        struct stat st {};
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && !(st.st_mode & 022))
            places[count++] = runtime;
        else
            note(std::string(runtime) + " (XDG_RUNTIME_DIR) is not a private folder of this user");
    }
    {
        std::string mine = TempRoot() + "/rtsuite-" + std::to_string(geteuid());
        if (mkdir(mine.c_str(), 0700) != 0 && errno != EEXIST)
            note(mine + ": " + std::strerror(errno));
        else if (OwnPrivateFolder(mine, why))
            places[count++] = mine;
        else
            note(why);
    }
    for (size_t i = 0; i < count && fd_ < 0; ++i) {
        path_ = places[i] + "/" + LockFileName(name);
        const LockResult r = LockFile(path_, fd_, why);
        if (r == LockResult::Busy) return busy(path_);
        if (r != LockResult::Locked) note(why);
        // A plain failure, not a planted name: moving on could let two copies lock in
        // different places.
        if (r == LockResult::Failed) break;
    }

    // The start-up folder may be other users' too: the file name carries the user.
    const std::string here = CurrentDirectory();
    if (!here.empty()) {
        const std::string folderLock = here + "/." + std::to_string(geteuid()) + "." + LockFileName(name);
        const LockResult r = LockFile(folderLock, folderFd_, why);
        if (r == LockResult::Busy) return busy(folderLock);
        if (r == LockResult::Locked) {
            if (fd_ < 0) path_ = folderLock;  // the only lock there is
        } else if (fd_ < 0 || r == LockResult::Planted) {
            note(why);
            Release();
        }
        // Else a start-up folder where no file can be made (read-only): no copy can write
        // its files there either, and the per-user lock still keeps one copy per user.
    }
    if (fd_ >= 0 || folderFd_ >= 0) {
        status_ = SingleInstanceStatus::Acquired;
        reason_.clear();
        return status_;
    }
    status_ = SingleInstanceStatus::LockFailed;
    reason_ = "could not lock: " + (tried.empty() ? std::string("no folder for the lock") : tried);
    return status_;
}

void SingleInstanceGuard::Release() {
    // The files stay: unlinking one would race with a process that just opened it.
    for (int* fd : {&fd_, &folderFd_}) {
        if (*fd >= 0) {
            flock(*fd, LOCK_UN);
            close(*fd);
            *fd = -1;
        }
    }
    status_ = SingleInstanceStatus::NotTried;
}

}  // namespace platform
