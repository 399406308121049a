/*
 * Owns the console's link history: the history book every channel records into, an optional
 * automatic CSV export, and the history tab pages shown in the console. Pages are kept as
 * QPointers so a tab closed elsewhere drops out of refreshing and is pruned when the next page is
 * added. Export walks cards and channels in order and hands every channel that has a history to
 * the export.
 */
#include "linkhistory/ConsoleHistory.h"

#include <algorithm>
#include <chrono>

#include "linkhistory/HistoryCsv.h"
#include "linkhistory/HistoryPage.h"

namespace linkhistory {

ConsoleHistory::ConsoleHistory(std::string program, int cards, int channelsPerCard, WallClock clock)
    : clock_(std::move(clock)), program_(std::move(program)), cards_(cards), channelsPerCard_(channelsPerCard) {
    // Without a given clock, wall time is read as milliseconds since the Unix epoch from the
    // system clock.
    if (!clock_)
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
}

void ConsoleHistory::StartUp(const std::string& configFile, const std::string& folder) {
    autoCsv_ = ReadAutoHistoryCsvSetting(configFile);
    // Automatic CSV is started only when the configuration turns it on.
    if (autoCsv_) book_.StartAutoCsv(folder, program_);
}

HistoryPage* ConsoleHistory::AddPage(QTabWidget* tabs, std::vector<const ChannelHistory*> channels,
                                     std::vector<QString> titles, const QString& levelName) {
    // Drops pages already destroyed before adding, so pages_ does not grow with closed tabs.
    std::erase_if(pages_, [](const QPointer<HistoryPage>& page) { return page.isNull(); });
    HistoryPage* page = AddHistoryTab(tabs, std::move(channels), std::move(titles), levelName);
    pages_.emplace_back(page);
    return page;
}

void ConsoleHistory::RefreshShownPages() {
    // Hidden pages are skipped; they are not refreshed until they are on show and the next refresh
    // comes.
    for (const QPointer<HistoryPage>& page : pages_)
        if (page && page->isVisible()) page->RefreshCharts();
}

void ConsoleHistory::Export(QWidget* owner, const std::string& folder) const {
    std::vector<const ChannelHistory*> channels;
    // Card by card, then channel by channel; channels the book has no history for are left out.
    for (int card = 0; card < cards_; ++card)
        for (int channel = 0; channel < channelsPerCard_; ++channel)
            if (const ChannelHistory* history = book_.Find(card, channel)) channels.push_back(history);
    ExportHistory(owner, channels, folder);
}

}  // namespace linkhistory
