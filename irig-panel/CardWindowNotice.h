#pragma once
// How a panel tells its card window to act: a notice carrying the window-message number
// and two parameters, handled synchronously before the call returns.
namespace irig {

inline constexpr int kLinkAnalysisReloadNotice = 710;  // card, channel
inline constexpr int kBitsyncPanelNotice = 720;        // Rt63 bitsync panel
inline constexpr int kIrigReloadNotice = 102400;       // card (Rt61) or 0 (Rt63), 0

class CardWindowNotice {
public:
    virtual ~CardWindowNotice() = default;
    virtual void HandleNotice(int message, int first, int second) = 0;
};

}  // namespace irig
