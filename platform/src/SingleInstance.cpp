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
bool OwnPrivateFolder(const std::string& path, std::string& why)
{
    struct stat st{};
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

std::string LockFileName(const std::string& name)
{
    std::string safe;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_';
        safe += plain ? c : '_';
    }
    return safe + ".lock";
}

std::string TempRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && tmp[0] == '/' ? tmp : "/tmp";
}

}  // namespace

SingleInstanceGuard::~SingleInstanceGuard() { Release(); }

SingleInstanceStatus SingleInstanceGuard::TryAcquire(const std::string& name)
{
    Release();
    std::string why, tried;
    auto note = [&](const std::string& reason) { tried += (tried.empty() ? "" : "; ") + reason; };

    // Where the lock may live, best first.  The start-up folder is last: it keeps one
    // copy per user and folder even when someone has taken the shared temporary name.
    struct Place {
        std::string folder;
        bool shared;  // may be other users' folder too: the file name carries the user
    };
    Place places[3];
    size_t count = 0;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        // The runtime folder may itself be reached through a link; what counts is the folder.
        struct stat st{};
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && !(st.st_mode & 022))
            places[count++] = {runtime, false};
        else
            note(std::string(runtime) + " (XDG_RUNTIME_DIR) is not a private folder of this user");
    }
    {
        std::string mine = TempRoot() + "/rtsuite-" + std::to_string(geteuid());
        if (mkdir(mine.c_str(), 0700) != 0 && errno != EEXIST)
            note(mine + ": " + std::strerror(errno));
        else if (OwnPrivateFolder(mine, why))
            places[count++] = {mine, false};
        else
            note(why);
    }
    if (std::string here = CurrentDirectory(); !here.empty())
        places[count++] = {here, true};

    for (size_t i = 0; i < count; ++i) {
        std::string file = LockFileName(name);
        if (places[i].shared)
            file = "." + std::to_string(geteuid()) + "." + file;
        path_ = places[i].folder + "/" + file;

        struct stat there{};
        if (lstat(path_.c_str(), &there) == 0 &&
            (!S_ISREG(there.st_mode) || there.st_uid != geteuid() || there.st_nlink != 1)) {
            note(path_ + (S_ISLNK(there.st_mode) ? " is a link"
                          : !S_ISREG(there.st_mode) ? " is not a regular file"
                          : there.st_uid != geteuid() ? " belongs to another user"
                                                      : " has other names (hard links)"));
            continue;
        }
        int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
        if (fd < 0) {
            // Not a planted name but a plain failure: moving on could let two copies
            // lock in different places.
            note(path_ + ": " + std::strerror(errno));
            break;
        }
        // Checked again on what was opened: the name may have been swapped meanwhile.
        struct stat st{};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
            close(fd);
            note(path_ + " is not a lock file of this user");
            continue;
        }
        int rc;
        while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (rc == 0) {
            fd_ = fd;
            status_ = SingleInstanceStatus::Acquired;
            reason_.clear();
            return status_;
        }
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) {
            status_ = SingleInstanceStatus::AlreadyRunning;
            reason_ = "another copy runs (it holds " + path_ + ")";
            return status_;
        }
        note(path_ + ": " + std::strerror(error));
        break;
    }
    status_ = SingleInstanceStatus::LockFailed;
    reason_ = "could not lock: " + (tried.empty() ? std::string("no folder for the lock") : tried);
    return status_;
}

void SingleInstanceGuard::Release()
{
    if (fd_ >= 0) {
        // The file stays: unlinking it would race with a process that just opened it.
        flock(fd_, LOCK_UN);
        close(fd_);
        fd_ = -1;
    }
    status_ = SingleInstanceStatus::NotTried;
}

}  // namespace platform
