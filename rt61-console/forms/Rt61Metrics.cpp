/*
 * Builds the once-a-second metrics snapshot from the link history and the card windows, then hands
 * it to the base class to publish. Take returns at once without a model or when the base class's
 * Due says no snapshot is due. Otherwise it walks every card the model reports, adds each present
 * channel's values from its history book, and adds the IRIG status of an open window.
 */
#include "rt61/Rt61Metrics.h"

#include "irig/IrigReaderMmiForm.h"
#include "rt61/TRt61AppMainForm.h"
#include "rt61/progrt61class.h"

namespace rt61 {

Rt61Metrics::Rt61Metrics(WallClock clock)
    : ConsoleMetrics("Rt61P", stationmetrics::QualityKind::EbNo, stationmetrics::LevelKind::Agc, std::move(clock)) {}

void Rt61Metrics::Take(TRt61AppMainForm& console) {
    progrt61class* model = console.Model();
    if (!model || !Due()) return;
    stationmetrics::ProgramSnapshot snapshot = Begin(model->CardCount());
    for (int card = 0; card < model->CardCount(); ++card) {
        TRt61MmiForm* window = console.CardWindow(card);
        // A closed window's IRIG panel is not read, so its card's snapshot has no IRIG status.
        if (window && window->Closed()) window = nullptr;
        stationmetrics::CardSnapshot cardSnapshot;
        cardSnapshot.card = card;
        cardSnapshot.simulateMode = model->Simulate();
        cardSnapshot.simulatedCard = model->SimulatedCards();
        if (window && window->IrigPanel()) cardSnapshot.irigStatus = window->IrigPanel()->LastStatus();
        for (int channel = 0; channel < kChannelsPerCard; ++channel) {
            // Channel 1 of a one-channel card is skipped even when the model returns an object for
            // it.
            if (!model->Channel(card, channel) || (channel == 1 && model->Card(card).oneChannel))
                continue;  // the card lacks it
            stationmetrics::ChannelSnapshot c = FromHistory(console.History().Book().Channel(card, channel));
            c.notLoaded = model->State().NotLoaded(card, channel);
            cardSnapshot.channels.push_back(c);
        }
        // The card's IRIG time is taken from channel 0's history, which Find may not have.
        cardSnapshot.irigSecondsOfYear = IrigTimeOf(console.History().Book().Find(card, 0));
        snapshot.cards.push_back(std::move(cardSnapshot));
    }
    Publish(std::move(snapshot));
}

}  // namespace rt61
