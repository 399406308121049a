#pragma once
// Small painting helpers shared by the console's panels.
#include <QFrame>
#include <QLabel>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "inhouse/WindowsColor.h"

namespace rt61 {

// The "Not Loaded" labels' red, as a background under white text (Windows colour value).
inline constexpr uint32_t kNotLoadedRed = 0x0000C0;

// Setting a palette walks every child of the widget. A panel is painted widget by widget,
// mostly in the colours the widget already shows (inherited from a parent painted just
// before, or from the last painting), so a palette that would change nothing is not set.
// Every painting sets every widget's colours again, so one that inherits them follows.
inline void SetPaletteIfChanged(QWidget* w, const QPalette& p) {
    if (p != w->palette()) w->setPalette(p);
}

inline void PaintBackground(QWidget* w, uint32_t background) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, inhouse::ColorFromWindows(background));
    SetPaletteIfChanged(w, p);
}

inline void PaintText(QWidget* w, uint32_t background, uint32_t text) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, inhouse::ColorFromWindows(background));
    p.setColor(QPalette::WindowText, inhouse::ColorFromWindows(text));
    SetPaletteIfChanged(w, p);
}

inline QFrame* MakeFrame(QWidget* parent, const char* name, QRect geometry) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::Panel);
    f->setFrameShadow(QFrame::Raised);
    f->setGeometry(geometry);
    return f;
}

// What a panel paints from, as one number (FNV-1a over the records' bytes): the 0.1 s pass
// repaints a panel only when it moved, instead of formatting every label of every panel
// ten times a second for values that change at most once a second.
template <typename... Records>
uint64_t PaintFingerprint(const Records&... records) {
    static_assert((std::is_trivially_copyable_v<Records> && ...), "fixed-layout records only");
    uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash ^= static_cast<const unsigned char*>(data)[i];
            hash *= 1099511628211ull;
        }
    };
    (add(&records, sizeof records), ...);
    return hash;
}

// Docks `panel` into `host` so it fills it, as a docked form does.
void DockInto(QWidget* host, QWidget* panel);

}  // namespace rt61
