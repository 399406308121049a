#pragma once
// Per-channel flags the panels and the refresh share. One set per console, owned by its
// main form and handed to the windows; touched only on the GUI thread.
#include "console/Positions.h"

namespace rt61 {

inline constexpr int kMaxCards = console::kMaxCards;
inline constexpr int kChannelsPerCard = 2;

struct ConsoleFlags {
    // True while that channel's link-analysis page is the one on show.
    bool LinkAnalysisVisible[kMaxCards][kChannelsPerCard] = {};
    // Raised while a setup panel applies a setup; no refresh pass runs meanwhile.
    bool Busy[kMaxCards][kChannelsPerCard] = {};

    bool AnyBusy() const;
    void Clear();
};

}  // namespace rt61
