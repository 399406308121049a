#pragma once
// What every view of a console's cards follows, one per card model. The model moves the
// revision with every change of a value a panel shows (an edit, Recall, the start-up
// load, a send, a read-back, the simulate switch); a view compares it on its refresh
// pass and repaints when it moved, whoever made the change. The "Not Loaded" marks live
// here too: set by an edit, cleared only by a send the card took.
//
// Threads: any thread may read or move the revision and the marks.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "console/Positions.h"

namespace console {

// What one card has that can be loaded on its own. Rt61: its two bitsync channels and its
// IRIG reader; Rt63: the card as a whole (bitsync and IRIG go together).
inline constexpr int kSetupUnits = 3;

class CardModelState {
public:
    uint64_t Revision() const { return revision_.load(); }
    void Changed() { revision_.fetch_add(1); }

    bool NotLoaded(int card, int unit) const;
    bool AnyNotLoaded(int card) const;
    // An edit of the setup the panels show: the card runs something else now.
    void MarkNotLoaded(int card, int unit);
    // The outcome of sending a unit's setup. Taken: the mark clears. Refused or failed:
    // the mark stays (or is set) and one line with code 255 names the card, the unit
    // (`what`, e.g. "RT61 Card 1 Channel 2") and the device's result. A send the closing
    // program skipped (`attempted` false) changes nothing and logs nothing.
    void SendResult(int card, int unit, bool attempted, bool taken, const std::string& what, int64_t result);

    // The card library says it simulates the cards (its optional simulator export).
    bool SimulatedCards() const { return simulatedCards_.load(); }
    void SetSimulatedCards(bool on);
    // Simulate mode (no card, or the operator's switch): values are invented, nothing
    // reaches a card, so every send counts as taken.
    bool SimulateMode() const { return simulateMode_.load(); }
    void SetSimulateMode(bool on);

private:
    static bool Valid(int card, int unit) { return card >= 0 && card < kMaxCards && unit >= 0 && unit < kSetupUnits; }

    std::atomic<uint64_t> revision_{1};
    std::array<std::array<std::atomic<bool>, kSetupUnits>, kMaxCards> notLoaded_{};
    std::atomic<bool> simulatedCards_{false};
    std::atomic<bool> simulateMode_{false};
};

// The revision a view last painted; a new view (or one told to) paints at its first pass.
class RevisionFollower {
public:
    // True once per move of the revision.
    bool NeedsPaint(const CardModelState& state) {
        const uint64_t now = state.Revision();
        if (now == seen_) return false;
        seen_ = now;
        return true;
    }
    void Forget() { seen_ = 0; }

private:
    uint64_t seen_ = 0;
};

// The start-up log line that says which card library was loaded and whether it simulates.
std::string CardLibraryLogLine(const std::string& path, const char* simulatorName);

}  // namespace console
