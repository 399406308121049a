#pragma once
// Per-user single-instance guard: a lock the OS drops when the process dies.
#include <string>

namespace platform {

class SingleInstanceGuard {
public:
    SingleInstanceGuard() = default;
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // False when another live process of this user holds `name`.
    bool Acquire(const std::string& name);
    void Release();

private:
    int fd_ = -1;
};

}  // namespace platform
