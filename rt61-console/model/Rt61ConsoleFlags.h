#pragma once
// Program-wide per-channel flags shared by the card model, the panels and the refresh.
// Touched only on the GUI thread.
namespace rt61 {

inline constexpr int MaxCards = 4;
inline constexpr int ChannelsPerCard = 2;

struct ConsoleFlags {
    // True while that channel's link-analysis page is the one on show.
    bool LinkAnalysisVisible[MaxCards][ChannelsPerCard] = {};
    // Raised while a setup panel applies a setup; no refresh pass runs meanwhile.
    bool Busy[MaxCards][ChannelsPerCard] = {};

    bool AnyBusy() const;
    void Clear();
};

ConsoleFlags& Flags();

}  // namespace rt61
