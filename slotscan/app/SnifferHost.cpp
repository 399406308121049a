#include "SnifferHost.h"

#include <QGuiApplication>
#include <QScreen>

#include "DialogsService.h"
#include "MainForm.h"
#include "QelWinSpeakerUnit.h"
#include "platform/SingleInstance.h"

#include "QelBorPcUtilsUnit.h"

bool SnifferMayStart(platform::SingleInstanceGuard& guard) {
    if (guard.Acquire(SnifferInstanceName)) return true;
    Dialogs().Message(RunFailText, RunFailCaption, DialogButtons::Ok, DialogIcon::Warning);
    return false;
}

void SnifferLogPcInfo() { LogPcInfo(); }

void SnifferReadScreenSize() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        ScreenSize.width = screen->size().width();
        ScreenSize.height = screen->size().height();
    }
}

void SnifferInstallDialogs() { InstallProgramDialogs(); }

void SnifferShowException(const char* what) {
    Dialogs().Message(what ? what : "Unknown exception", "Slotscan", DialogButtons::Ok, DialogIcon::Error);
}
