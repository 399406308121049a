/*
 * Runs a card window's polling thread and the 5 Hz step on the GUI thread that drives it.
 * PollingStep creates the thread on first use and wakes it through Signal on every fifth tick.
 * Execute sleeps on the condition variable, then runs LinkAnalysisPoll with busy_ set, so
 * PollingStep skips ticks while a poll runs. Each poll reads one half of the card's values, chosen
 * by pollPhase in the process-wide PollCounters, which outlive the window objects. Terminate
 * followed by WaitFor ends the body, and the destructor calls both.
 */
#include "rt63/pollbitsyncrt63statusclass.h"

#include <initializer_list>

#include "inhouse/QelWinSpeakerUnit.h"

namespace rt63 {

void PollCounters::Reset() {
    // tickPhase restarts at 1, so a card's first four ticks read the lock status and the fifth
    // (phase 0) wakes the thread.
    for (auto& t : tickPhase) t.store(1);
    for (auto& p : pollPhase) p.store(0);
    for (auto& r : linkReadsStarted) r.store(0);
    for (auto& r : linkReadsDone) r.store(0);
}

PollCounters& ThePollCounters() {
    // Function-local static built on first call and shared by every card window.
    static PollCounters counters;
    return counters;
}

pollbitsyncrt63statusclass::pollbitsyncrt63statusclass(progrt63class& model, PolledWindow& window)
    : model_(model), window_(window) {}

pollbitsyncrt63statusclass::~pollbitsyncrt63statusclass() {
    Terminate();
    WaitFor();
}

void pollbitsyncrt63statusclass::Resume() {
    // Does nothing while a thread is still joinable, so repeated calls start only one body.
    if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

void pollbitsyncrt63statusclass::Signal() {
    {
        std::lock_guard lock(eventGuard_);
        signalled_ = true;
    }
    event_.notify_one();
}

void pollbitsyncrt63statusclass::Terminate() {
    {
        std::lock_guard lock(eventGuard_);
        // Stored under the mutex although it is atomic, so the wait's predicate cannot miss it
        // between its check and going to sleep.
        terminated_.store(true);
    }
    event_.notify_one();
}

void pollbitsyncrt63statusclass::WaitFor() {
    // Skips the join when called from the body itself, since a thread joining itself makes
    // std::thread::join throw.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool pollbitsyncrt63statusclass::Stopping() const { return ProgramClosing.load() || terminated_.load(); }

void pollbitsyncrt63statusclass::Execute() {
    if (Stopping()) return;
    while (!terminated_.load()) {
        {
            // No time-out: the terminate request wakes the wait, so an idle thread costs
            // no wake-ups at all.
            std::unique_lock lock(eventGuard_);
            // The predicate also covers spurious wake-ups.
            event_.wait(lock, [this] { return signalled_ || terminated_.load(); });
            signalled_ = false;
        }
        if (Stopping()) return;
        // While this is true, PollingStep returns Skipped instead of signalling.
        busy_.store(true);
        LinkAnalysisPoll();
        busy_.store(false);
    }
}

void pollbitsyncrt63statusclass::LinkAnalysisPoll() {
    if (Stopping() || window_.IsCreating()) return;
    if (!window_.LinkAnalysisTabActive()) return;
    const int card = window_.CardIndex();
    // A card that is not read still counts a poll and gets a panel refresh.
    const bool readCard = window_.LockStatus() != devapi::kRt63LockDoesNotExist && model_.ExtendedInputs(card) &&
                          model_.Status(card).linkAnalysisFitted != 0;
    if (readCard) {
        std::atomic<int>& phase = ThePollCounters().pollPhase[card];
        using Read = bool (progrt63class::*)(int);
        // A failing read leaves its fields alone; after each read the stop flags are
        // checked, so a closing window or program never waits for the rest of a slow poll.
        auto run = [&](std::initializer_list<Read> reads) {
            for (Read read : reads) {
                (model_.*read)(card);
                if (Stopping()) return false;
            }
            return true;
        };
        // Phase 0 reads BIT and the programmed rate, and phase 1 the signal values, so two
        // wake-ups make one full cycle. A run cut short leaves the phase as it was, and the same
        // half is read again on the next poll.
        if (phase.load() == 0) {
            if (!run({&progrt63class::GetBIT, &progrt63class::GetBitsyncProgrammedBitRate})) return;
            phase.store(1);
        } else {
            // A read cut short leaves the two counts apart: the history takes nothing from it.
            ThePollCounters().linkReadsStarted[card].fetch_add(1);
            if (!run({&progrt63class::GetBitSyncOperationalStatus, &progrt63class::GetSignalVoltage,
                      &progrt63class::GetGetOffsetFrequency, &progrt63class::GetEstimatedEsNo,
                      &progrt63class::GetLinkAnalysisBitCount}))
                return;
            if (model_.Setup(card).BerTestingEnabled) {
                if (!run({&progrt63class::GetLinkAnalysisErrorCount, &progrt63class::GetLinkAnalysisOperationalStatus}))
                    return;
                model_.ComputeBitErrorRate(card);
            }
            // Only a completed read makes the two counts equal again.
            ThePollCounters().linkReadsDone[card].store(ThePollCounters().linkReadsStarted[card].load());
            phase.store(0);
        }
    }
    polls_.fetch_add(1);
    if (!Stopping() && window_.HasLinkAnalysisPanel()) window_.RequestPanelRefresh();
}

PollStep PollingStep(progrt63class& model, PolledWindow& window, std::unique_ptr<pollbitsyncrt63statusclass>& thread) {
    if (ProgramClosing.load()) return PollStep::Skipped;
    if (!thread) {
        thread = std::make_unique<pollbitsyncrt63statusclass>(model, window);
        thread->Resume();
    }
    // Returns before the tick counter moves, so a hidden window resumes its schedule where it
    // stopped.
    if (thread->Busy() || !window.IsShown()) return PollStep::Skipped;
    std::atomic<int>& tick = ThePollCounters().tickPhase[window.CardIndex()];
    const int phase = tick.load();
    PollStep done;
    // The tick still advances, so the next link-tab poll again lands on a fifth tick.
    if (phase == 0 && !window.LinkAnalysisTabActive()) {
        done = PollStep::NothingToPoll;
    } else if (phase == 0) {
        thread->Signal();
        done = PollStep::ThreadWoken;
    } else {
        window.RefreshLockStatus();
        done = PollStep::LockStatusRead;
    }
    // Cycles 1, 2, 3, 4, 0, 1, and so on.
    tick.store(phase + 1 > 4 ? 0 : phase + 1);
    return done;
}

}  // namespace rt63
