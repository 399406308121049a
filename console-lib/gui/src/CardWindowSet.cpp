#include "console/CardWindowSet.h"

#include <QEvent>

namespace console {

CardWindowSlots::~CardWindowSlots() { Clear(); }

QWidget* CardWindowSlots::At(int card) const {
    return card >= 0 && card < kMaxCards ? windows_[static_cast<std::size_t>(card)].data() : nullptr;
}

void CardWindowSlots::Put(int card, std::unique_ptr<QWidget> window) {
    if (card < 0 || card >= kMaxCards || !window) return;
    Free(card);
    window->installEventFilter(this);
    windows_[static_cast<std::size_t>(card)] = window.release();
}

void CardWindowSlots::Free(int card) {
    if (card < 0 || card >= kMaxCards) return;
    QPointer<QWidget>& slot = windows_[static_cast<std::size_t>(card)];
    delete slot.data();
    slot = nullptr;
}

void CardWindowSlots::Clear() {
    for (int card = 0; card < kMaxCards; ++card) Free(card);
}

bool CardWindowSlots::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) {
        for (QPointer<QWidget>& slot : windows_) {
            if (slot.data() != watched) continue;
            // A card window always accepts its close. It is freed once the close is
            // done, never inside it (its own closeEvent is still to run).
            slot->setAttribute(Qt::WA_DeleteOnClose);
            slot->removeEventFilter(this);
            slot = nullptr;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace console
