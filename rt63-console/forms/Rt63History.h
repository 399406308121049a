#pragma once
// The console's link history: each card's bitsync recorded once a second from start-up
// to exit, whether or not its card window is open; the "History" tab of the card windows
// and File > Export History... read it.  The cards are read by the history's own thread
// (Rt63HistoryReader), never on the GUI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linkhistory/ConsoleHistory.h"
#include "rt63/Rt63HistoryReader.h"
#include "rt63/progrt63class.h"

class QWidget;

namespace rt63 {

class TRt63MmiForm;

class Rt63History : public linkhistory::ConsoleHistory {
public:
    using WindowOf = std::function<const TRt63MmiForm*(int card)>;  // null: no window

    // Empty clock: the system clock, and the reader's thread reads the cards.  A given
    // clock is a scripted run: the cards are read in Take, once per second of that clock.
    explicit Rt63History(WallClock clock = {});
    ~Rt63History();

    // Run by the 5 Hz timer: tells the reader what each card's window does (a shown
    // window reads the lock status itself; the link-analysis values are its polls') and
    // records what the reader took since; when it took any, the History pages on show
    // take it too.
    void Take(progrt63class& model, const WindowOf& windowOf);
    void AddTab(TRt63MmiForm& window);
    // Stops the reader, records its last readings and commits every second in progress.
    void ShutDown();
    const Rt63HistoryReader* Reader() const { return reader_.get(); }

private:
    bool scripted_;
    int64_t lastSecond_ = INT64_MIN;
    std::unique_ptr<Rt63HistoryReader> reader_;
};

}  // namespace rt63
