/*
 * Keeps the card model's revision counter, its simulate flags and a not-loaded mark for each card
 * and unit. Every change of a mark or a mode moves the revision so views repaint. An out-of-range
 * card or unit reads as not marked, and writes to it are ignored.
 */
#include "console/CardModelState.h"

#include "inhouse/QelWinSpeakerUnit.h"

namespace console {

bool CardModelState::NotLoaded(int card, int unit) const { return Valid(card, unit) && notLoaded_[card][unit].load(); }

bool CardModelState::AnyNotLoaded(int card) const {
    for (int unit = 0; unit < kSetupUnits; ++unit)
        if (NotLoaded(card, unit)) return true;
    return false;
}

void CardModelState::MarkNotLoaded(int card, int unit) {
    if (!Valid(card, unit)) return;
    notLoaded_[card][unit].store(true);
    Changed();
}

void CardModelState::SendResult(int card, int unit, bool attempted, bool taken, const std::string& what,
                                int64_t result) {
    if (!attempted || !Valid(card, unit)) return;
    // In simulate mode a refused send still clears the mark, since nothing reaches a card.
    if (taken || simulateMode_.load()) {
        notLoaded_[card][unit].store(false);
    } else {
        notLoaded_[card][unit].store(true);
        LogMessage(what + " setup NOT LOADED: the card library returned " + std::to_string(result), 255);
    }
    // The revision moves even when the mark kept its value, so views repaint after every attempted
    // send.
    Changed();
}

void CardModelState::SetSimulatedCards(bool on) {
    simulatedCards_.store(on);
    Changed();
}

void CardModelState::SetSimulateMode(bool on) {
    simulateMode_.store(on);
    Changed();
}

std::string CardLibraryLogLine(const std::string& path, const char* simulatorName) {
    // A null or empty simulator name gives the plain line, e.g. "Card library <path> loaded".
    if (simulatorName && *simulatorName)
        return "Card library " + path + " loaded: " + simulatorName + ", it SIMULATES the cards";
    return "Card library " + path + " loaded";
}

}  // namespace console
