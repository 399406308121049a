#include "inhouse/DeviceCalls.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

namespace inhouse {
namespace {

// Every device call passes here, from the GUI thread and each polling thread at once: a
// shared lock taken twice per call made the pollers, woken together, sleep on one another.
// A call claims a slot without a lock; only the close's wait takes one.
constexpr int kSlots = 64;  // a call in flight per thread at most

struct Slot {
    std::atomic<uint64_t> arrival{0};  // 0: free
    std::atomic<const char*> name{nullptr};
};

struct InFlight {
    Slot slots[kSlots];
    std::atomic<uint64_t> nextArrival{1};
    std::atomic<int> count{0};
    std::atomic<int> waiters{0};
    std::mutex mutex;  // for the waiters' sleep only
    std::condition_variable none;
};

InFlight& Calls() {
    static InFlight* calls = new InFlight;  // never destroyed: a call may outlive static destruction
    return *calls;
}

}  // namespace

DeviceCallScope::DeviceCallScope(const char* name) {
    InFlight& f = Calls();
    f.count.fetch_add(1);
    const uint64_t arrival = f.nextArrival.fetch_add(1);
    for (;;) {
        for (int i = 0; i < kSlots; ++i) {
            uint64_t free = 0;
            if (f.slots[i].arrival.load(std::memory_order_relaxed) == 0 &&
                f.slots[i].arrival.compare_exchange_strong(free, arrival)) {
                f.slots[i].name.store(name);
                slot_ = i;
                return;
            }
        }
        std::this_thread::yield();  // more threads in calls than slots: wait for one to end
    }
}

DeviceCallScope::~DeviceCallScope() {
    InFlight& f = Calls();
    f.slots[slot_].name.store(nullptr);
    f.slots[slot_].arrival.store(0);
    // A waiter counts itself before it checks the count, so it either sees none in flight
    // or is seen here; taking its lock before the notice means it is asleep by then.
    if (f.count.fetch_sub(1) == 1 && f.waiters.load() > 0) {
        std::lock_guard lock(f.mutex);
        f.none.notify_all();
    }
}

std::vector<std::string> DeviceCallsInFlight() {
    InFlight& f = Calls();
    std::vector<std::pair<uint64_t, const char*>> calls;
    for (const Slot& slot : f.slots) {
        const uint64_t arrival = slot.arrival.load();
        const char* name = slot.name.load();
        if (arrival != 0 && name) calls.emplace_back(arrival, name);
    }
    std::sort(calls.begin(), calls.end());
    std::vector<std::string> names;
    for (const auto& call : calls) names.emplace_back(call.second);
    return names;
}

bool WaitForDeviceCalls(std::chrono::milliseconds limit) {
    InFlight& f = Calls();
    f.waiters.fetch_add(1);
    bool none = false;
    {
        std::unique_lock lock(f.mutex);
        none = f.none.wait_for(lock, limit, [&] { return f.count.load() == 0; });
    }
    f.waiters.fetch_sub(1);
    return none;
}

}  // namespace inhouse
