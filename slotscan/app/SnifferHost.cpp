#include "SnifferHost.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <string>

#include "DialogsService.h"
#include "MainForm.h"
#include "QelWinSpeakerUnit.h"
#include "platform/SingleInstance.h"

#include "QelBorPcUtilsUnit.h"

namespace {
// Followed by the guard's reason when no lock of this user's own could be had.
constexpr const char* NoLockText = "CANNOT MAKE SURE THE PROGRAM RUNS ONLY ONCE.  ";
}  // namespace

bool SnifferMayStart(platform::SingleInstanceGuard& guard) {
    const platform::SingleInstanceStatus status = guard.TryAcquire(SnifferInstanceName);
    if (status == platform::SingleInstanceStatus::Acquired) return true;
    if (status == platform::SingleInstanceStatus::AlreadyRunning) {
        Dialogs().Message(RunFailText, RunFailCaption, DialogButtons::Ok, DialogIcon::Warning);
        return false;
    }
    // No lock of our own: never run unguarded. The log is not started (another copy may
    // be writing it), so the reason goes to standard error as well as into the box.
    const std::string why = std::string(NoLockText) + guard.Reason();
    std::fprintf(stderr, "Slotscan: %s\n", why.c_str());
    std::fflush(stderr);
    Dialogs().Message(why, RunFailCaption, DialogButtons::Ok, DialogIcon::Warning);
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
