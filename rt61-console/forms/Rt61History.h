#pragma once
// The console's link history: every channel's history recorded from the refresh's own
// reads from start-up to exit, whether or not a card window shows it; the "History" tab
// of the card windows and File > Export History... read it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "linkhistory/ConsoleHistory.h"

class QWidget;
class progrt61class;

namespace rt61 {

class TRt61MmiForm;

class Rt61History : public linkhistory::ConsoleHistory {
public:
    explicit Rt61History(WallClock clock = {});  // empty: the system clock

    // After the refresh read the card's signal quality and detector status of
    // `readChannel`: both channels of every card are taken (the other one's records are
    // the last read), with the card's IRIG time.  A running test's counters are read
    // here, once a second per channel, so the history has them with its tab closed.
    void Take(progrt61class& model, int readChannel);
    // The last tab of a card window.
    void AddTab(TRt61MmiForm& window);
};

}  // namespace rt61
