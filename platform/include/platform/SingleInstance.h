#pragma once
// Per-user single-instance guard: a lock the OS drops when the process dies.  It never
// fails open: when no lock of this user's own can be had the program must not run.
#include <string>

namespace platform {

enum class SingleInstanceStatus {
    NotTried,
    Acquired,
    AlreadyRunning,  // another live process of this user holds the lock
    LockFailed       // no lock could be had; Reason() says why
};

class SingleInstanceGuard {
public:
    SingleInstanceGuard() = default;
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // Two locks: a per-user one in $XDG_RUNTIME_DIR, else in a private folder of this
    // user under $TMPDIR (or /tmp); and one in the start-up (current) folder, which every
    // copy started there finds whatever its environment. Either held by another copy:
    // AlreadyRunning. A folder or lock file that another user owns, that is a link or
    // that others may write is never used.
    SingleInstanceStatus TryAcquire(const std::string& name);
    // True only when acquired: false when another copy runs and when no lock could be had.
    bool Acquire(const std::string& name) { return TryAcquire(name) == SingleInstanceStatus::Acquired; }
    void Release();

    SingleInstanceStatus Status() const { return status_; }
    // Plain words for the box or the log: "" when acquired, else what happened.
    const std::string& Reason() const { return reason_; }
    // The per-user lock used or last tried; the start-up folder's when there is no other.
    const std::string& LockPath() const { return path_; }

private:
    int fd_ = -1;
    int folderFd_ = -1;
    SingleInstanceStatus status_ = SingleInstanceStatus::NotTried;
    std::string reason_;
    std::string path_;
};

}  // namespace platform
