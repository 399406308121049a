#pragma once
// What the sniffer takes from its host: the single-instance guard with its "RUN FAIL"
// box, the PC report and the screen size. One file, so the window stays free of them.
#include <functional>

namespace platform {
class SingleInstanceGuard;
}

// False (after the "RUN FAIL" box through the dialogs service) when another sniffer
// of this user runs, or when no lock of this user's own could be had (the reason is in
// the box and on standard error).
bool SnifferMayStart(platform::SingleInstanceGuard& guard);
void SnifferLogPcInfo();
void SnifferReadScreenSize();
// The Qt dialogs behind the dialogs service and the library's message boxes.
void SnifferInstallDialogs();
// An exception that reached the program's entry, shown the way the toolkit shows one.
void SnifferShowException(const char* what);
