#pragma once
// First come, first served admission with a deadline.  The log's writers queue here
// before taking the log mutex, so under heavy logging from several threads no writer
// is overtaken again and again until its 100 ms run out.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

class FairGate {
public:
    using Clock = std::chrono::steady_clock;

    // True when it is this caller's turn within `timeout`; then Leave() must follow.
    // `left` is what remains of the timeout (the clock is read only when queueing).
    bool Enter(std::chrono::milliseconds timeout, std::chrono::milliseconds& left) {
        std::unique_lock<std::mutex> lock(m_);
        const uint64_t ticket = next_++;
        left = timeout;
        if (serving_ == ticket) return true;
        const auto start = Clock::now();
        if (cv_.wait_for(lock, timeout, [&] { return serving_ == ticket; })) {
            left -= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            return true;
        }
        abandoned_.insert(ticket);  // skipped when its turn comes
        return false;
    }

    void Leave() {
        {
            std::lock_guard<std::mutex> lock(m_);
            ++serving_;
            while (abandoned_.erase(serving_)) ++serving_;
        }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    uint64_t next_ = 0;
    uint64_t serving_ = 0;
    std::set<uint64_t> abandoned_;
};
