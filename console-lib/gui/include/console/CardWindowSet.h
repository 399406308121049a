#pragma once
// The card windows of a console, one slot per card. The set owns them: a window the
// operator closes leaves its slot at once (Qt frees it when its close is done), so
// nothing polls for closed windows and nothing can reach a closed one; Clear() and the
// set's end free the rest.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>

#include "console/Positions.h"

namespace console {

class CardWindowSlots : public QObject {
public:
    CardWindowSlots() = default;
    ~CardWindowSlots() override;
    CardWindowSlots(const CardWindowSlots&) = delete;
    CardWindowSlots& operator=(const CardWindowSlots&) = delete;

    QWidget* At(int card) const;  // null for no window, a closed one or a card out of range
    void Put(int card, std::unique_ptr<QWidget> window);
    void Free(int card);
    void Clear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<QPointer<QWidget>, kMaxCards> windows_{};
};

template <class Window>
class CardWindowSet {
public:
    Window* operator[](int card) const { return static_cast<Window*>(slots_.At(card)); }
    // Takes `window` into the card's slot (a window already there is freed first).
    Window* Put(int card, std::unique_ptr<Window> window) {
        Window* raw = window.get();
        slots_.Put(card, std::move(window));
        return raw;
    }
    void Free(int card) { slots_.Free(card); }
    void Clear() { slots_.Clear(); }
    // Calls f(card, window) for every card that has an open window.
    template <class F>
    void ForEach(F&& f) const {
        for (int card = 0; card < kMaxCards; ++card)
            if (Window* w = (*this)[card]) f(card, *w);
    }

    // The places to remember: the main window's and each open card window's, and which
    // windows are shown now (they come back at the next start). A card without a window
    // keeps the place the table already holds for it.
    void CapturePlaces(const QWidget& main, PositionTable& positions) const {
        positions.mainLeft = main.x();
        positions.mainTop = main.y();
        for (int card = 0; card < kMaxCards; ++card) {
            CardPosition& place = positions.cards[card];
            const Window* window = (*this)[card];
            place.wasVisible = window && window->isVisible();
            if (!window) continue;
            place.left = window->x();
            place.top = window->y();
        }
    }

private:
    CardWindowSlots slots_;
};

}  // namespace console
