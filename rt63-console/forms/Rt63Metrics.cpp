/*
 * Once Due allows, builds and publishes a snapshot of every card. The bitsync values come from
 * channel 0 of the link history, and the IRIG status comes from the card's window when one is
 * open.
 */
#include "rt63/Rt63Metrics.h"

#include "irig/IrigReaderMmiForm.h"
#include "rt63/TRt63AppMainForm.h"
#include "rt63/TRt63MmiForm.h"
#include "rt63/progrt63class.h"

namespace rt63 {

Rt63Metrics::Rt63Metrics(WallClock clock)
    : ConsoleMetrics("Rt60P", stationmetrics::QualityKind::EsNo, stationmetrics::LevelKind::Signal, std::move(clock)) {}

void Rt63Metrics::Take(TRt63AppMainForm& console) {
    progrt63class* model = console.Model();
    // Nothing is built without a model or between due times.
    if (!model || !Due()) return;
    stationmetrics::ProgramSnapshot snapshot = Begin(model->CardCount());
    for (int card = 0; card < model->CardCount() && card < kMaxCards; ++card) {
        const TRt63MmiForm* window = console.CardWindow(card);
        // A closed window counts as none, so no IRIG status is taken from it.
        if (window && window->Closed()) window = nullptr;
        stationmetrics::CardSnapshot cardSnapshot;
        cardSnapshot.card = card;
        cardSnapshot.simulateMode = model->Simulate();
        cardSnapshot.simulatedCard = model->SimulatedCards();
        if (window && window->IrigPanel()) cardSnapshot.irigStatus = window->IrigPanel()->LastStatus();
        const linkhistory::ChannelHistory& history = console.History().Book().Channel(card, 0);
        stationmetrics::ChannelSnapshot bitsync = FromHistory(history);
        cardSnapshot.irigSecondsOfYear = IrigTimeOf(&history);
        // A bitsync the card reports absent has no metrics.
        if (!bitsync.sampled || bitsync.lockState != static_cast<int>(linkhistory::LockState::Absent)) {
            bitsync.notLoaded = model->State().NotLoaded(card, 0);
            cardSnapshot.channels.push_back(bitsync);
        }
        snapshot.cards.push_back(std::move(cardSnapshot));
    }
    Publish(std::move(snapshot));
}

}  // namespace rt63
