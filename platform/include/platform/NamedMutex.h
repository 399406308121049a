#pragma once
// In-process named timed mutex: instances created with the same name share one lock.
// The Windows originals were named kernel mutexes used only within one process.
#include <memory>
#include <string>

namespace platform {

class NamedMutex {
public:
    explicit NamedMutex(const std::string& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    bool Wait(unsigned timeoutMs);  // true when obtained
    void Release();
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    std::shared_ptr<struct NamedMutexState> state_;
};

}  // namespace platform
