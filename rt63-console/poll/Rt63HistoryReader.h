#pragma once
// The link history's readings of every card, taken once a wall-clock second on a thread
// of their own, so a slow card never holds up the windows: the lock status (the card
// window's own read while one shows the card, else read here), the card's IRIG time,
// and the link-analysis values from the copy the card window's polling thread keeps.
// Plain C++, like the polling thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "linkhistory/ChannelRecorder.h"
#include "rt63/progrt63class.h"

namespace rt63 {

struct CardReading {
    int card = 0;
    int64_t hostMs = 0;  // when the card was read, ms since 1970-01-01 UTC
    linkhistory::Reading reading;
};

class Rt63HistoryReader {
public:
    using Clock = std::function<int64_t()>;  // ms since 1970-01-01 UTC

    Rt63HistoryReader(progrt63class& model, Clock clock);
    ~Rt63HistoryReader();  // stops and waits
    Rt63HistoryReader(const Rt63HistoryReader&) = delete;
    Rt63HistoryReader& operator=(const Rt63HistoryReader&) = delete;

    // What the card's window does, from the GUI thread: reads the lock status itself
    // (it is shown), and polls the link analysis.
    void SetWindowState(int card, bool readsLock, bool pollsLinkAnalysis);

    // The thread: one pass over the cards just after each wall-clock second begins.
    void Start();
    void Stop();
    bool Running() const { return thread_.joinable(); }

    // One pass over the cards (the thread's body; a scripted test calls it itself).
    void ReadOnce();
    // The readings taken since the last call, oldest first.
    std::vector<CardReading> TakeReadings();

private:
    void Execute();
    bool Stopping() const;
    CardReading ReadCard(int card);

    progrt63class& model_;
    Clock clock_;
    struct WindowState {
        std::atomic<bool> readsLock{false};
        std::atomic<bool> polls{false};
    };
    WindowState windows_[kMaxCards];
    // Owned by the reading thread.
    struct Seen {
        bool polling = false;
        bool simulated = false;
        uint64_t baseline = 0;  // polls started before this are not this opening's
        uint64_t counted = 0;   // the poll whose counts were last taken
    };
    Seen seen_[kMaxCards];

    std::mutex readingsGuard_;
    std::vector<CardReading> readings_;

    std::thread thread_;
    std::mutex wakeGuard_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> stopRequested_{false};  // stop_ for the reads between the waits
};

}  // namespace rt63
