#include "inhouse/DeviceCalls.h"

#include <condition_variable>
#include <list>
#include <mutex>

namespace inhouse {
namespace {

struct InFlight {
    std::mutex mutex;
    std::condition_variable none;
    std::list<const char*> calls;  // few at a time: one per polling thread at most
};

InFlight& Calls() {
    static InFlight* calls = new InFlight;  // never destroyed: a call may outlive static destruction
    return *calls;
}

}  // namespace

DeviceCallScope::DeviceCallScope(const char* name) : name_(name) {
    InFlight& f = Calls();
    std::lock_guard lock(f.mutex);
    f.calls.push_back(name_);
}

DeviceCallScope::~DeviceCallScope() {
    InFlight& f = Calls();
    std::lock_guard lock(f.mutex);
    for (auto it = f.calls.begin(); it != f.calls.end(); ++it)
        if (*it == name_) {
            f.calls.erase(it);
            break;
        }
    if (f.calls.empty()) f.none.notify_all();
}

std::vector<std::string> DeviceCallsInFlight() {
    InFlight& f = Calls();
    std::lock_guard lock(f.mutex);
    return {f.calls.begin(), f.calls.end()};
}

bool WaitForDeviceCalls(std::chrono::milliseconds limit) {
    InFlight& f = Calls();
    std::unique_lock lock(f.mutex);
    return f.none.wait_for(lock, limit, [&] { return f.calls.empty(); });
}

}  // namespace inhouse
