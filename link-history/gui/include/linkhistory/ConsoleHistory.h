#pragma once
// What both consoles' link histories share: the book recorded from start-up to exit, the
// clock it is stamped with, the automatic CSV the configuration file asks for, and
// File > Export History... over every channel recorded.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "linkhistory/ChannelHistory.h"

class QWidget;

namespace linkhistory {

class ConsoleHistory {
public:
    using WallClock = std::function<int64_t()>;  // ms since 1970-01-01 UTC

    // `program` names the automatic CSV files; an empty clock is the system clock.
    ConsoleHistory(std::string program, int cards, int channelsPerCard, WallClock clock);

    // Start-up: the automatic CSV when the configuration file asks for it.
    void StartUp(const std::string& configFile, const std::string& folder);
    // File > Export History...: every channel of every card in one file.
    void Export(QWidget* owner, const std::string& folder) const;
    void ShutDown() { book_.FlushAll(); }

    HistoryBook& Book() { return book_; }
    bool AutoCsv() const { return autoCsv_; }

protected:
    WallClock clock_;
    HistoryBook book_;

private:
    std::string program_;
    int cards_;
    int channelsPerCard_;
    bool autoCsv_ = false;
};

}  // namespace linkhistory
