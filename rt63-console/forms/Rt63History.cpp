/*
 * Keeps each card's bitsync history fed by a Rt63HistoryReader. Take, run by the timer, creates
 * the reader on its first call once the library is loaded and tells it, card by card, whether a
 * window is shown and polls. In a scripted run it triggers one read per second of the clock, then
 * moves the reader's readings into channel 0 of each card's book and repaints the History pages.
 * ShutDown stops the reader and records its last readings before the base class finishes.
 */
#include "rt63/Rt63History.h"

#include <QTabWidget>

#include "inhouse/IsWin10Unit.h"
#include "rt63/TRt63MmiForm.h"

namespace rt63 {

namespace {

// This floors toward minus infinity, unlike plain division: -1 ms gives second -1, and 999 ms
// gives 0.
int64_t FloorSecond(int64_t ms) { return ms >= 0 ? ms / 1000 : (ms - 999) / 1000; }

}  // namespace

Rt63History::Rt63History(WallClock clock)
    : ConsoleHistory("Rt60P", kMaxCards, 1, clock), scripted_(static_cast<bool>(clock)) {}

Rt63History::~Rt63History() { reader_.reset(); }

void Rt63History::Take(progrt63class& model, const WindowOf& windowOf) {
    if (!model.DllLoaded()) return;
    if (!reader_) {
        book_.SetSimulatedCard(model.SimulatedCards());
        reader_ = std::make_unique<Rt63HistoryReader>(model, clock_);
        // In a scripted run the thread is never started; Take calls ReadOnce instead.
        if (!scripted_) reader_->Start();
    }
    for (int card = 0; card < kMaxCards; ++card) {
        // Slots past the card count get no window, so they are reported as neither shown nor
        // polling.
        const TRt63MmiForm* window = card < model.CardCount() ? windowOf(card) : nullptr;
        const bool shown = window && window->isVisible() && !window->Closed();
        const bool polls = shown && window->LinkAnalysisTabActive() && window->HasLinkAnalysisPanel() &&
                           window->LockStatus() != devapi::kRt63LockDoesNotExist && model.ExtendedInputs(card) &&
                           model.Status(card).linkAnalysisFitted != 0;
        reader_->SetWindowState(card, shown, polls);
    }
    if (scripted_) {
        const int64_t second = FloorSecond(clock_());
        // lastSecond_ starts at INT64_MIN, so the first scripted Take always reads.
        if (second != lastSecond_) {
            lastSecond_ = second;
            reader_->ReadOnce();
        }
    }
    const std::vector<CardReading> readings = reader_->TakeReadings();
    for (const CardReading& taken : readings) book_.Channel(taken.card, 0).Take(taken.reading, taken.hostMs);
    // The reader brings a reading a second: the ticks between cost the pages nothing.
    if (!readings.empty()) RefreshShownPages();
}

void Rt63History::ShutDown() {
    if (reader_) {
        reader_->Stop();
        // Readings the reader took before it stopped are still recorded.
        for (const CardReading& taken : reader_->TakeReadings())
            book_.Channel(taken.card, 0).Take(taken.reading, taken.hostMs);
    }
    ConsoleHistory::ShutDown();
}

void Rt63History::AddTab(TRt63MmiForm& window) {
    AddPage(window.PageControl(), {&book_.Channel(window.CardIndex(), 0)}, {"Bitsync"}, QStringLiteral("Es/No"));
}

}  // namespace rt63
