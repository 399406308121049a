#pragma once
// Locks held for a few instructions at a time: trying a moment before blocking saves the
// sleep and the wake-up a contended lock costs, when its holder is about to let it go.
#include <chrono>
#include <mutex>
#include <thread>

namespace platform {

// A processor hint for a spinning wait: it lets the core's other thread run.
inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Locks `m`: tries a hundred times a pause apart, then, for up to 50 us, gives the
// processor up between tries (a holder preempted on this CPU gets to finish), then blocks.
inline std::unique_lock<std::mutex> LockBriefly(std::mutex& m) {
    constexpr int kTries = 100;
    constexpr auto kYieldFor = std::chrono::microseconds(50);
    for (int i = 0; i < kTries; ++i) {
        if (m.try_lock()) return std::unique_lock<std::mutex>(m, std::adopt_lock);
        CpuPause();
    }
    const auto until = std::chrono::steady_clock::now() + kYieldFor;
    do {
        std::this_thread::yield();
        if (m.try_lock()) return std::unique_lock<std::mutex>(m, std::adopt_lock);
    } while (std::chrono::steady_clock::now() < until);
    return std::unique_lock<std::mutex>(m);
}

}  // namespace platform
