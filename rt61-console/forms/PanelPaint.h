#pragma once
// Small painting helpers shared by the console's panels.
#include <QFrame>
#include <QLabel>

#include "inhouse/WindowsColor.h"

namespace rt61 {

// The "Not Loaded" labels' red, as a background under white text (Windows colour value).
inline constexpr uint32_t kNotLoadedRed = 0x0000C0;

inline void PaintBackground(QWidget* w, uint32_t background) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, inhouse::ColorFromWindows(background));
    w->setPalette(p);
}

inline void PaintText(QWidget* w, uint32_t background, uint32_t text) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, inhouse::ColorFromWindows(background));
    p.setColor(QPalette::WindowText, inhouse::ColorFromWindows(text));
    w->setPalette(p);
}

inline QFrame* MakeFrame(QWidget* parent, const char* name, QRect geometry) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::Panel);
    f->setFrameShadow(QFrame::Raised);
    f->setGeometry(geometry);
    return f;
}

// Docks `panel` into `host` so it fills it, as a docked form does.
void DockInto(QWidget* host, QWidget* panel);

}  // namespace rt61
