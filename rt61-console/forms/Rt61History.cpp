/*
 * Turns what the refresh passes read from the cards into link-history readings, and gives each
 * card window a History tab over them. HistoryReading maps one channel's signal-quality, detector
 * and bit-error-rate records into a reading. Take runs after each half-second pass and feeds every
 * present channel's book at one time stamp. It uses the per-channel ReadsSeen flags so that values
 * not yet read are recorded as Unknown or not-a-number, not as the records' starting contents.
 * AddTab registers one or two of the card's channel histories with the window's page control.
 */
#include "rt61/Rt61History.h"

#include <QTabWidget>
#include <chrono>
#include <cmath>
#include <limits>

#include "inhouse/IsWin10Unit.h"
#include "rt61/TRt61MmiForm.h"
#include "rt61/progrt61class.h"

namespace rt61 {

// Lock state example: PllLocked false with SignalAboveThreshold true gives Searching; both false
// gives NoSignal. The three threshold and sync bits are ORed into the reading's flags.
linkhistory::Reading HistoryReading(const devapi::Rt61SignalQuality& quality,
                                    const devapi::Rt61DetectorStatus& detector, const devapi::Rt61BertStatus& bert,
                                    bool bertEnabled, double irigSecondsOfYear) {
    linkhistory::Reading r;
    if (quality.PllLocked)
        r.lock = linkhistory::LockState::Locked;
    else
        r.lock = quality.SignalAboveThreshold ? linkhistory::LockState::Searching : linkhistory::LockState::NoSignal;
    if (quality.SignalAboveThreshold) r.flags |= linkhistory::kFlagSignalAboveThreshold;
    if (quality.QualityAboveThreshold) r.flags |= linkhistory::kFlagQualityAboveThreshold;
    if (quality.PatternSync) r.flags |= linkhistory::kFlagPatternSync;
    r.ebNoDb = detector.EbNo;
    r.agcVolts = detector.AgcThreshold;
    r.bertActive = bertEnabled;
    r.bitsCounted = bert.BitsCounted;
    r.errorCount = bert.ErrorCount;
    r.irigSecondsOfYear = irigSecondsOfYear;
    return r;
}

Rt61History::Rt61History(WallClock clock) : ConsoleHistory("Rt61P", kMaxCards, kChannelsPerCard, std::move(clock)) {}

void Rt61History::Take(progrt61class& model, int readChannel) {
    if (!model.Loaded()) return;
    // The simulated-card state goes to the book once, on the first pass with a loaded model;
    // nothing here clears sourceKnown_.
    if (!sourceKnown_) {
        book_.SetSimulatedCard(model.SimulatedCards());
        sourceKnown_ = true;
    }
    const int64_t now = clock_();
    // seen_ and the book are sized for kMaxCards, so any further cards the model reports are left
    // out.
    for (int card = 0; card < model.CardCount() && card < kMaxCards; ++card) {
        const int channels = model.Card(card).oneChannel ? 1 : kChannelsPerCard;
        // A simulated model has no reads to record: each channel gets an empty reading marked
        // simulateMode at this pass's time.
        if (model.Simulate()) {
            linkhistory::Reading simulated;
            simulated.simulateMode = true;
            for (int channel = 0; channel < channels; ++channel) book_.Channel(card, channel).Take(simulated, now);
            continue;
        }
        double irig = std::numeric_limits<double>::quiet_NaN();
        // A failed or non-finite IRIG read leaves not-a-number, which HistoryReading passes
        // through unchanged.
        if (!model.GetIrigNowtime(card, irig) || !std::isfinite(irig)) irig = std::numeric_limits<double>::quiet_NaN();
        for (int channel = 0; channel < channels; ++channel) {
            progrt61bitsyncclass* bitsync = model.Channel(card, channel);
            if (!bitsync) continue;
            ReadsSeen& seen = seen_[card][channel];
            // Example: if the first pass reads channel 1 before channel 0 was ever read, channel 1
            // gets its detector flag but not its quality flag.
            if (channel == readChannel) {
                seen.detector = true;
                // The second channel's quality is the first's block, read a pass earlier.
                if (channel == 0 || seen_[card][0].quality) seen.quality = true;
            }
            const bool testOn = bitsync->setup.BertEnable != 0;
            // Only the channel just read with its test on has its counters read, so a channel's
            // counts are read on every other pass.
            const bool counted = testOn && channel == readChannel && bitsync->ReadBertStatus();
            linkhistory::Reading reading =
                HistoryReading(bitsync->signalQuality, bitsync->detectorStatus, bitsync->bertStatus, testOn, irig);
            reading.countsRead = counted;
            // Until a read has been seen, the lock and flags come from records never filled, so
            // they are replaced by Unknown and no flags.
            if (!seen.quality) {
                reading.lock = linkhistory::LockState::Unknown;
                reading.flags = 0;
            }
            if (!seen.detector) reading.ebNoDb = reading.agcVolts = std::numeric_limits<double>::quiet_NaN();
            book_.Channel(card, channel).Take(reading, now);
        }
    }
    RefreshShownPages();
}

void Rt61History::AddTab(TRt61MmiForm& window) {
    const int card = window.Card();
    std::vector<const linkhistory::ChannelHistory*> channels{&book_.Channel(card, 0)};
    std::vector<QString> titles{"Channel 1"};
    if (!window.OneChannel()) {
        channels.push_back(&book_.Channel(card, 1));
        titles.push_back("Channel 2");
    }
    AddPage(window.PageControl(), std::move(channels), std::move(titles), QStringLiteral("Eb/No"));
}

}  // namespace rt61
