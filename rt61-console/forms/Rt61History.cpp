#include "Rt61History.h"

#include <QTabWidget>
#include <chrono>
#include <cmath>
#include <limits>

#include "TRt61MmiForm.h"
#include "linkhistory/DeviceReadings.h"
#include "linkhistory/HistoryPage.h"
#include "progrt61class.h"

namespace rt61 {

Rt61History::Rt61History(WallClock clock)
    : ConsoleHistory("Rt61P", MaxCards, ChannelsPerCard, std::move(clock)) {}

void Rt61History::Take(progrt61class& model, int readChannel) {
    if (!model.Loaded()) return;
    const int64_t now = clock_();
    for (int card = 0; card < model.CardCount(); ++card) {
        double irig = std::numeric_limits<double>::quiet_NaN();
        if (!model.GetIrigNowtime(card, irig) || !std::isfinite(irig)) irig = std::numeric_limits<double>::quiet_NaN();
        for (int channel = 0; channel < ChannelsPerCard; ++channel) {
            progrt61bitsyncclass* bitsync = model.Channel(card, channel);
            if (!bitsync) continue;
            const bool testOn = bitsync->setup.BertEnable != 0;
            if (testOn && channel == readChannel) bitsync->ReadBertStatus();
            book_.Channel(card, channel)
                .Take(linkhistory::Rt61Reading(bitsync->signalQuality, bitsync->detectorStatus, bitsync->bertStatus,
                                               testOn, irig),
                      now);
        }
    }
}

void Rt61History::AddTab(TRt61MmiForm& window) {
    const int card = window.Card();
    std::vector<const linkhistory::ChannelHistory*> channels{&book_.Channel(card, 0)};
    std::vector<QString> titles{"Channel 1"};
    if (!window.OneChannel()) {
        channels.push_back(&book_.Channel(card, 1));
        titles.push_back("Channel 2");
    }
    linkhistory::AddHistoryTab(window.PageControl(), std::move(channels), std::move(titles));
}

}  // namespace rt61
