/*
 * Keeps one history per card and channel. HistoryBook creates each ChannelHistory on first
 * request, with the book's capacity, its simulated-card mark and, once the book's automatic CSV is
 * on, an appender whose file is named from the card and channel. Settings given to the book are
 * pushed to every existing channel and stored for channels created later.
 */
#include "linkhistory/ChannelHistory.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace linkhistory {

ChannelHistory::ChannelHistory(int card, int channel, std::size_t capacity)
    : card_(card), channel_(channel), ring_(capacity) {}

void ChannelHistory::StartAutoCsv(const std::string& path) {
    autoCsv_ = std::make_unique<AutoCsvAppender>(path, card_, channel_, simulatedCard_);
    // The recorder's sink writes each committed sample through the appender that autoCsv_ owns.
    recorder_.SetSink([appender = autoCsv_.get()](const HistorySample& sample) { appender->Append(sample); });
}

void ChannelHistory::SetSimulatedCard(bool simulated) {
    simulatedCard_ = simulated;
    if (autoCsv_) autoCsv_->SetSimulatedCard(simulated);
}

ChannelHistory& HistoryBook::Channel(int card, int channel) {
    // operator[] inserts an empty slot for a new key, so the test below finds null once per
    // channel.
    auto& slot = channels_[{card, channel}];
    if (!slot) {
        slot = std::make_unique<ChannelHistory>(card, channel, capacity_);
        slot->SetSimulatedCard(simulatedCard_);
        if (autoCsv_) slot->StartAutoCsv(AutoCsvFileName(autoFolder_, autoProgram_, card, channel));
    }
    return *slot;
}

const ChannelHistory* HistoryBook::Find(int card, int channel) const {
    const auto it = channels_.find({card, channel});
    return it == channels_.end() ? nullptr : it->second.get();
}

void HistoryBook::StartAutoCsv(const std::string& folder, const std::string& program) {
    autoCsv_ = true;
    autoFolder_ = folder;
    autoProgram_ = program;
    // Channels that already have an appender keep it and its file.
    for (auto& [key, history] : channels_)
        if (!history->AutoCsv()) history->StartAutoCsv(AutoCsvFileName(folder, program, key.first, key.second));
}

void HistoryBook::SetSimulatedCard(bool simulated) {
    simulatedCard_ = simulated;
    for (auto& entry : channels_) entry.second->SetSimulatedCard(simulated);
}

void HistoryBook::FlushAll() {
    for (auto& entry : channels_) entry.second->Flush();
}

}  // namespace linkhistory
