#include "Rt63History.h"

#include <QTabWidget>
#include <chrono>
#include <cmath>
#include <limits>

#include "TRt63MmiForm.h"
#include "linkhistory/DeviceReadings.h"
#include "linkhistory/HistoryPage.h"
#include "progrt63class.h"

namespace rt63 {

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

int64_t FloorSecond(int64_t ms) { return ms >= 0 ? ms / 1000 : (ms - 999) / 1000; }

}  // namespace

Rt63History::Rt63History(WallClock clock) : ConsoleHistory("Rt60P", kMaxCards, 1, std::move(clock)) {}

void Rt63History::Take(progrt63class& model, const WindowOf& windowOf) {
    if (!model.DllLoaded()) return;
    const int64_t now = clock_();
    const int64_t second = FloorSecond(now);
    if (second == lastSecond_) return;
    lastSecond_ = second;
    for (int card = 0; card < model.CardCount() && card < kMaxCards; ++card) {
        const TRt63MmiForm* window = windowOf(card);
        const bool shown = window && window->isVisible() && !window->Closed();
        int32_t lock = -1;  // outside the scale: unknown
        if (shown)
            lock = window->LockStatus();
        else if (!model.GetBitsyncStatus(card, lock))
            lock = -1;
        double irig = kNone;
        if (!model.GetIrigNowtime(card, irig) || !std::isfinite(irig)) irig = kNone;
        const Rt63BitsyncStatus status = model.Status(card);
        PollsSeen& polls = polls_[card];
        const bool polling = shown && window->LinkAnalysisTabActive() && window->HasLinkAnalysisPanel() &&
                             lock != devapi::kRt63LockDoesNotExist && model.ExtendedInputs(card) &&
                             status.linkAnalysisFitted != 0;
        const int64_t request = polling ? window->LastPollRequestNs() : 0;
        if (!polling || request < polls.lastRequestNs) polls = {};  // closed, or a new window
        if (request != polls.lastRequestNs) {
            polls.lastRequestNs = request;
            ++polls.count;
        }
        linkhistory::Reading reading;
        if (polls.count >= 2) {
            reading = linkhistory::Rt63Reading(lock, status.operationalStatus[0], status.operationalStatus[2],
                                               status.estimatedEsNo, status.signalVoltage,
                                               model.Setup(card).BerTestingEnabled != 0, status.linkAnalysisStatus[0],
                                               status.linkAnalysisBitCount, status.linkAnalysisErrorCount, irig);
        } else {
            reading = linkhistory::Rt63Reading(lock, 0, 0, kNone, kNone, false, 1, 0, 0, irig);
        }
        book_.Channel(card, 0).Take(reading, now);
    }
}

void Rt63History::AddTab(TRt63MmiForm& window) {
    linkhistory::AddHistoryTab(window.PageControl(), {&book_.Channel(window.CardIndex(), 0)}, {"Bitsync"});
}

}  // namespace rt63
