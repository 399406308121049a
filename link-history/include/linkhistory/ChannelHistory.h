#pragma once
// The history of every bitsync channel, owned by the program for its whole run: card
// windows come and go, the channels' histories stay.
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "ChannelRecorder.h"
#include "HistoryCsv.h"
#include "HistoryRing.h"

namespace linkhistory {

class ChannelHistory {
public:
    ChannelHistory(int card, int channel, std::size_t capacity = kDayCapacity);
    ChannelHistory(const ChannelHistory&) = delete;
    ChannelHistory& operator=(const ChannelHistory&) = delete;

    // The per-refresh call; see ChannelRecorder.
    void Take(const Reading& reading, int64_t hostMs) { recorder_.Take(reading, hostMs); }
    void Flush() { recorder_.Flush(); }
    // Appends every committed sample to `path` from now on.
    void StartAutoCsv(const std::string& path);
    const AutoCsvAppender* AutoCsv() const { return autoCsv_.get(); }

    int Card() const { return card_; }
    int Channel() const { return channel_; }
    const HistoryRing& Ring() const { return ring_; }
    // The card's library is a substitute: its live samples are "simulated-card".
    bool SimulatedCard() const { return simulatedCard_; }
    void SetSimulatedCard(bool simulated);

private:
    int card_, channel_;
    bool simulatedCard_ = false;
    HistoryRing ring_;
    ChannelRecorder recorder_{ring_};
    std::unique_ptr<AutoCsvAppender> autoCsv_;
};

class HistoryBook {
public:
    explicit HistoryBook(std::size_t capacity = kDayCapacity) : capacity_(capacity) {}
    HistoryBook(const HistoryBook&) = delete;
    HistoryBook& operator=(const HistoryBook&) = delete;

    // Made on first use; the same object for the book's life.
    ChannelHistory& Channel(int card, int channel);
    const ChannelHistory* Find(int card, int channel) const;

    // Automatic CSV for every channel, present and future, in `folder`, files named by
    // AutoCsvFileName with `program`.
    void StartAutoCsv(const std::string& folder, const std::string& program);
    void FlushAll();
    // Whether the cards' library is a substitute, for every channel, present and future.
    void SetSimulatedCard(bool simulated);

private:
    std::size_t capacity_;
    bool simulatedCard_ = false;
    std::string autoFolder_, autoProgram_;
    bool autoCsv_ = false;
    std::map<std::pair<int, int>, std::unique_ptr<ChannelHistory>> channels_;
};

}  // namespace linkhistory
