#pragma once
// The console's link history: every channel's history recorded from the refresh's own
// reads from start-up to exit, whether or not a card window shows it; the "History" tab
// of the card windows and File > Export History... read it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "linkhistory/ChannelHistory.h"

class QWidget;
class progrt61class;

namespace rt61 {

class TRt61MmiForm;

class Rt61History {
public:
    using WallClock = std::function<int64_t()>;  // ms since 1970-01-01 UTC

    explicit Rt61History(WallClock clock = {});  // empty: the system clock

    // Start-up: the automatic CSV when the configuration file asks for it.
    void StartUp(const std::string& configFile, const std::string& folder);
    // After the refresh read the card's signal quality and detector status of
    // `readChannel`: both channels of every card are taken (the other one's records are
    // the last read), with the card's IRIG time.  A running test's counters are read
    // here, once a second per channel, so the history has them with its tab closed.
    void Take(progrt61class& model, int readChannel);
    // The last tab of a card window.
    void AddTab(TRt61MmiForm& window);
    // File > Export History...: every channel of every card in one file.
    void Export(QWidget* owner, const std::string& folder);
    // A rebuilt configuration file gets the automatic CSV's key back.
    void KeepSetting(const std::string& configFile) const;
    void ShutDown() { book_.FlushAll(); }

    linkhistory::HistoryBook& Book() { return book_; }
    bool AutoCsv() const { return autoCsv_; }

private:
    std::vector<const linkhistory::ChannelHistory*> Channels() const;

    WallClock clock_;
    linkhistory::HistoryBook book_;
    bool autoCsv_ = false;
};

}  // namespace rt61
