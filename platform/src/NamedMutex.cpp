#include "NamedMutex.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

// Owned by a thread and recursive, like the kernel mutexes these stand in for; a
// release by a thread that does not own it is ignored rather than undefined.
struct NamedMutexState {
    std::mutex lock;
    std::condition_variable freed;
    std::thread::id owner;
    unsigned depth = 0;
};

namespace {

std::mutex g_registryLock;
std::map<std::string, std::weak_ptr<NamedMutexState>>& Registry() {
    static auto* registry = new std::map<std::string, std::weak_ptr<NamedMutexState>>;
    return *registry;
}

std::shared_ptr<NamedMutexState> Lookup(const std::string& name) {
    std::lock_guard<std::mutex> guard(g_registryLock);
    auto& registry = Registry();
    // Drop names whose last holder went away, so the registry does not grow without bound.
    for (auto it = registry.begin(); it != registry.end();)
        it = it->second.expired() ? registry.erase(it) : std::next(it);
    auto& slot = registry[name];
    auto state = slot.lock();
    if (!state) {
        state = std::make_shared<NamedMutexState>();
        slot = state;
    }
    return state;
}

}  // namespace

NamedMutex::NamedMutex(const std::string& name) : name_(name), state_(Lookup(name)) {}

NamedMutex::~NamedMutex() = default;

bool NamedMutex::Wait(unsigned timeoutMs) {
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(state_->lock);
    if (state_->depth > 0 && state_->owner == self) {
        ++state_->depth;
        return true;
    }
    // A free mutex is taken at once: wait_for reads the clock for its deadline even when
    // it has nothing to wait for, and every log line comes through here.
    if (state_->depth == 0) {
        state_->owner = self;
        state_->depth = 1;
        return true;
    }
    if (!state_->freed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return state_->depth == 0; }))
        return false;
    state_->owner = self;
    state_->depth = 1;
    return true;
}

void NamedMutex::Release() {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->depth == 0 || state_->owner != std::this_thread::get_id()) return;
    if (--state_->depth == 0) {
        state_->owner = {};
        state_->freed.notify_one();
    }
}

}  // namespace platform
