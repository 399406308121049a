#pragma once
// The console's link history: each card's bitsync recorded once a second from start-up
// to exit, whether or not its card window is open; the "History" tab of the card windows
// and File > Export History... read it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "linkhistory/ConsoleHistory.h"
#include "progrt63class.h"

class QWidget;

namespace rt63 {

class TRt63MmiForm;

class Rt63History : public linkhistory::ConsoleHistory {
public:
    using WindowOf = std::function<const TRt63MmiForm*(int card)>;  // null: no window

    explicit Rt63History(WallClock clock = {});  // empty: the system clock

    // Run by the 5 Hz timer; takes every card once per wall-clock second.  A shown
    // window's lock status is the one it read; with none the status is read here.  The
    // link-analysis values (Es/No, signal voltage, counters) are the card window's polls,
    // so they are taken only once its polling has read them all (two polls since its
    // link analysis opened), never the values of an earlier opening.
    void Take(progrt63class& model, const WindowOf& windowOf);
    void AddTab(TRt63MmiForm& window);

private:
    int64_t lastSecond_ = -1;
    struct PollsSeen {
        int64_t lastRequestNs = 0;
        int count = 0;
    };
    PollsSeen polls_[kMaxCards];
};

}  // namespace rt63
