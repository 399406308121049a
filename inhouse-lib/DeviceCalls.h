#pragma once
// The card library's calls in flight, by entry-point name, so a closing program can wait
// for them a bounded time and, when one does not return, say which one it left behind.
#include <chrono>
#include <string>
#include <vector>

namespace inhouse {

// Marks one call in flight for its lifetime; `name` must outlive it (a literal).
class DeviceCallScope {
public:
    explicit DeviceCallScope(const char* name);
    ~DeviceCallScope();
    DeviceCallScope(const DeviceCallScope&) = delete;
    DeviceCallScope& operator=(const DeviceCallScope&) = delete;

private:
    int slot_ = 0;
};

// Calls `entry(arguments...)` marked as in flight under `name`.
template <typename Entry, typename... Arguments>
auto MarkedDeviceCall(const char* name, Entry entry, Arguments&&... arguments) {
    const DeviceCallScope scope(name);
    return entry(std::forward<Arguments>(arguments)...);
}

// The names of the calls in flight now, oldest first.
std::vector<std::string> DeviceCallsInFlight();
// True once no call is in flight; false when some still are after `limit`.
bool WaitForDeviceCalls(std::chrono::milliseconds limit);

}  // namespace inhouse
