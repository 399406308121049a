/*
 * Thin wrappers for the window: one writes the PC report to the log, the other copies the primary
 * screen's size into ScreenSize, leaving it unchanged without a screen.
 */
#include "slotscan/SnifferHost.h"

#include <QGuiApplication>
#include <QScreen>

#include "inhouse/QelBorPcUtilsUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"

namespace slotscan {

void SnifferLogPcInfo() { LogPcInfo(); }

void SnifferReadScreenSize() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        ScreenSize.width = screen->size().width();
        ScreenSize.height = screen->size().height();
    }
}

}  // namespace slotscan
