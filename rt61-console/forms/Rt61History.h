#pragma once
// The console's link history: every present channel's history recorded from the
// refresh's own reads from start-up to exit, whether or not a card window shows it; the
// "History" tab of the card windows and File > Export History... read it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "deviceapi/Rt61Api.h"
#include "linkhistory/ConsoleHistory.h"
#include "rt61/Rt61ConsoleFlags.h"

class QWidget;
class progrt61class;

namespace rt61 {

class TRt61MmiForm;

// The history's reading of a channel from its signal-quality record, detector status,
// bit-error-rate status, the setup's BertEnable and the card's IRIG time (not-a-number
// when none).  The loop lock is Locked, else Searching with a signal above threshold,
// else NoSignal.  The counts are marked read by the caller, who knows.
linkhistory::Reading HistoryReading(const devapi::Rt61SignalQuality& quality,
                                    const devapi::Rt61DetectorStatus& detector, const devapi::Rt61BertStatus& bert,
                                    bool bertEnabled, double irigSecondsOfYear);

class Rt61History : public linkhistory::ConsoleHistory {
public:
    explicit Rt61History(WallClock clock = {});  // empty: the system clock

    // After the refresh read the signal quality and detector status of `readChannel`:
    // every present channel of every card is taken (the other one's records are the last
    // read), with the card's IRIG time.  A value is taken only once the refresh has read
    // it; a channel the card reports absent has no history at all.  A running test's
    // counters are read here, once a second per channel, so the history has them with
    // its tab closed.  In simulate mode (no cards) the seconds are marked, nothing kept.
    // Then the History pages on show take what was recorded.
    void Take(progrt61class& model, int readChannel);
    // The last tab of a card window.
    void AddTab(TRt61MmiForm& window);

private:
    struct ReadsSeen {
        bool quality = false;   // signal quality (lock, flags)
        bool detector = false;  // Eb/No and AGC
    };
    ReadsSeen seen_[kMaxCards][kChannelsPerCard];
    bool sourceKnown_ = false;
};

}  // namespace rt61
