/*
 * Runs a background thread that wakes just after each whole second of the injected clock and reads
 * every card into a CardReading. Readings queue under a mutex until TakeReadings swaps them out.
 * Per-card Seen state remembers simulate and polling transitions and a baseline of the shared poll
 * counters. Link-analysis values therefore come only from polls that finished since the window
 * opened, and bit and error counts are taken once per finished poll. SetWindowState writes atomics
 * that the thread reads.
 */
#include "rt63/Rt63HistoryReader.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "inhouse/QelWinSpeakerUnit.h"
#include "rt63/pollbitsyncrt63statusclass.h"

namespace rt63 {

namespace {

// NaN marks an IRIG time that could not be read or is not finite.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

int64_t SystemMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Rt63HistoryReader::Rt63HistoryReader(progrt63class& model, Clock clock)
    : model_(model), clock_(clock ? std::move(clock) : Clock(SystemMs)) {}

Rt63HistoryReader::~Rt63HistoryReader() { Stop(); }

void Rt63HistoryReader::SetWindowState(int card, bool readsLock, bool pollsLinkAnalysis) {
    // Card numbers outside 0..kMaxCards-1 are ignored.
    if (card < 0 || card >= kMaxCards) return;
    windows_[card].readsLock.store(readsLock);
    windows_[card].polls.store(pollsLinkAnalysis);
}

void Rt63HistoryReader::Start() {
    // A thread already running is kept, so a second Start creates no second thread.
    if (thread_.joinable()) return;
    {
        std::lock_guard lock(wakeGuard_);
        // stop_ is set under wakeGuard_ so that the wait predicate in Execute sees it
        // consistently.
        stop_ = false;
    }
    stopRequested_.store(false);
    thread_ = std::thread([this] { Execute(); });
}

void Rt63HistoryReader::Stop() {
    {
        std::lock_guard lock(wakeGuard_);
        stop_ = true;
    }
    stopRequested_.store(true);
    wake_.notify_one();
    // Joining from the reader's own thread would fail with a deadlock error, so that case only
    // signals the stop.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool Rt63HistoryReader::Stopping() const { return ProgramClosing.load() || stopRequested_.load(); }

void Rt63HistoryReader::Execute() {
    for (;;) {
        {
            // Just past the next whole second of the clock the samples are stamped with.
            const int64_t now = clock_();
            // Example: now 12345 gives a remainder of 345 and a wait of 675 ms, which wakes at
            // 13020. The double modulo keeps the remainder non-negative: now -250 gives 750, a
            // wait of 270, and a wake at 20.
            const int64_t wait = 1000 - ((now % 1000) + 1000) % 1000 + 20;
            std::unique_lock lock(wakeGuard_);
            // Returns when woken by Stop; a timeout falls through to a read.
            if (wake_.wait_for(lock, std::chrono::milliseconds(wait), [this] { return stop_; })) return;
        }
        if (Stopping()) return;
        ReadOnce();
    }
}

void Rt63HistoryReader::ReadOnce() {
    if (!model_.DllLoaded()) return;
    for (int card = 0; card < model_.CardCount() && card < kMaxCards; ++card) {
        if (Stopping()) return;
        // The card is read outside readingsGuard_, which is held only for the push, so
        // TakeReadings is never blocked by device calls.
        CardReading taken = ReadCard(card);
        std::lock_guard lock(readingsGuard_);
        readings_.push_back(taken);
    }
}

CardReading Rt63HistoryReader::ReadCard(int card) {
    CardReading taken;
    taken.card = card;
    taken.hostMs = clock_();
    linkhistory::Reading& r = taken.reading;
    Seen& seen = seen_[card];
    if (model_.Simulate()) {
        // Ctrl+Z or no cards: the model invents every value; none is a reading.
        r.simulateMode = true;
        // Marking the card as simulated makes the next live reading reset the baseline.
        seen.simulated = true;
        return taken;
    }
    PollCounters& polls = ThePollCounters();
    // Both counters are taken before any read; the re-check below compares against started.
    const uint64_t started = polls.linkReadsStarted[card].load();
    const uint64_t done = polls.linkReadsDone[card].load();
    const bool polling = windows_[card].polls.load();
    // A new opening of the link analysis, or live data again after simulated: only polls
    // that start from now on are this card's values.
    if (seen.simulated || (polling && !seen.polling)) seen.baseline = started;
    seen.simulated = false;
    seen.polling = polling;

    int32_t lock = -1;  // outside the scale: unknown
    // When the card's window already reads lock status, its last value is reused instead of making
    // another device call.
    if (windows_[card].readsLock.load())
        lock = model_.LastBitsyncStatus(card);
    else if (!model_.GetBitsyncStatus(card, lock))
        lock = -1;
    // Only 0..5 map onto LockState; -1 and any other value become Unknown.
    r.lock = lock >= 0 && lock <= 5 ? static_cast<linkhistory::LockState>(lock) : linkhistory::LockState::Unknown;
    double irig = kNone;
    if (!model_.GetIrigNowtime(card, irig) || !std::isfinite(irig)) irig = kNone;
    r.irigSecondsOfYear = irig;
    r.bertActive = model_.Setup(card).BerTestingEnabled != 0;

    // The polling thread's copy, when a poll of this opening finished and none is under way.
    if (!polling || done <= seen.baseline || started != done) return taken;
    const Rt63BitsyncStatus status = model_.Status(card);
    // A poll that started while Status was being copied may have changed it mid-copy, so the copy
    // is dropped.
    if (polls.linkReadsStarted[card].load() != started) return taken;
    if (status.operationalStatus[0]) r.flags |= linkhistory::kFlagSignalAboveThreshold;
    if (status.operationalStatus[2]) r.flags |= linkhistory::kFlagQualityAboveThreshold;
    // Link-analysis flag 0 is set while the pattern correlator is out of sync.
    if (r.bertActive && status.linkAnalysisStatus[0] == 0) r.flags |= linkhistory::kFlagPatternSync;
    r.ebNoDb = status.estimatedEsNo;
    r.agcVolts = status.signalVoltage;
    // Counts are reported once per finished poll: seen.counted stops the same poll being reported
    // twice.
    if (r.bertActive && done > seen.counted) {
        r.countsRead = true;
        r.bitsCounted = status.linkAnalysisBitCount;
        r.errorCount = status.linkAnalysisErrorCount;
        seen.counted = done;
    }
    return taken;
}

// Swapping hands the caller every queued reading and leaves the queue empty.
std::vector<CardReading> Rt63HistoryReader::TakeReadings() {
    std::lock_guard lock(readingsGuard_);
    std::vector<CardReading> out;
    out.swap(readings_);
    return out;
}

}  // namespace rt63
