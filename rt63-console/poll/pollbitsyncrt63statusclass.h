#pragma once
// The polling thread of a card window: once a second it reads the card's link-analysis
// and built-in-test values (slow device calls) off the GUI thread, then asks the window
// to repaint its link-analysis panel on the GUI thread.  No Qt here, so the thread can
// be driven and checked with plain std::thread tools.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "rt63/progrt63class.h"

namespace rt63 {

// What the polling needs of its card window.  The thread calls only the const queries
// and RequestPanelRefresh, all of which must be safe from any thread.
class PolledWindow {
public:
    virtual ~PolledWindow() = default;
    virtual int CardIndex() const = 0;
    virtual bool IsCreating() const = 0;
    virtual bool LinkAnalysisTabActive() const = 0;
    virtual int32_t LockStatus() const = 0;
    virtual bool HasLinkAnalysisPanel() const = 0;
    // Called on the polling thread after a poll; the window repaints on its own thread.
    virtual void RequestPanelRefresh() = 0;
    // GUI thread only.
    virtual bool IsShown() const = 0;
    virtual void RefreshLockStatus() = 0;
};

// Per-card counters that outlive the card windows.
struct PollCounters {
    std::atomic<int> tickPhase[kMaxCards] = {1, 1, 1, 1};  // 1, 2, 3, 4, 0, ...
    std::atomic<int> pollPhase[kMaxCards] = {0, 0, 0, 0};  // 0, 1, ...
    // Link-analysis reads (Es/No, voltage, counters) begun and finished: equal when none
    // is under way, so a reader of the card's status copy knows it holds one whole read.
    std::atomic<uint64_t> linkReadsStarted[kMaxCards] = {0, 0, 0, 0};
    std::atomic<uint64_t> linkReadsDone[kMaxCards] = {0, 0, 0, 0};
    void Reset();
};
PollCounters& ThePollCounters();

class pollbitsyncrt63statusclass {
public:
    pollbitsyncrt63statusclass(progrt63class& model, PolledWindow& window);
    ~pollbitsyncrt63statusclass();  // terminates and waits
    pollbitsyncrt63statusclass(const pollbitsyncrt63statusclass&) = delete;
    pollbitsyncrt63statusclass& operator=(const pollbitsyncrt63statusclass&) = delete;

    void Resume();     // starts the thread body
    void Signal();     // the wake event (auto-reset)
    void Terminate();  // terminate request; wakes the body so it ends at once
    void WaitFor();    // until the body has ended
    bool Busy() const { return busy_.load(); }
    bool Running() const { return thread_.joinable(); }
    uint64_t PollsRun() const { return polls_.load(); }

    // One link-analysis poll (normally run by the thread body).
    void LinkAnalysisPoll();

private:
    void Execute();
    bool Stopping() const;

    progrt63class& model_;
    PolledWindow& window_;
    std::thread thread_;
    std::mutex eventGuard_;
    std::condition_variable event_;
    bool signalled_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> busy_{false};
    std::atomic<uint64_t> polls_{0};
};

// The polling step of one card window, run by the 5 Hz timer on the GUI thread: creates
// the thread on first use; then, unless the thread is busy or the window hidden, reads
// the lock status on four ticks and wakes the thread on the fifth. On the fifth tick of a
// window not on its "Link Analysis" (or "History") tab the thread is left asleep: its poll
// would read nothing and refresh nothing.
enum class PollStep { Skipped, LockStatusRead, ThreadWoken, NothingToPoll };
PollStep PollingStep(progrt63class& model, PolledWindow& window, std::unique_ptr<pollbitsyncrt63statusclass>& thread);

}  // namespace rt63
