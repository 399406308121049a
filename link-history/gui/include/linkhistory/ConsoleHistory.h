#pragma once
// What both consoles' link histories share: the book recorded from start-up to exit, the
// clock it is stamped with, the automatic CSV the configuration file asks for, the card
// windows' History pages it keeps up to date, and File > Export History... over every
// channel recorded.
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "linkhistory/ChannelHistory.h"

class QTabWidget;
class QWidget;

namespace linkhistory {

class HistoryPage;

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

    // A card window's "History" tab (AddHistoryTab), kept for RefreshShownPages for as
    // long as the window keeps it.
    HistoryPage* AddPage(QTabWidget* tabs, std::vector<const ChannelHistory*> channels, std::vector<QString> titles,
                         const QString& levelName);
    // Run right after recording: the pages on show take the new samples.  The pages have
    // no timer of their own, so a shown page wakes no one between recordings and a
    // hidden one costs nothing.
    void RefreshShownPages();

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
    std::vector<QPointer<HistoryPage>> pages_;  // a closed card window takes its page along
};

}  // namespace linkhistory
