#pragma once
// What a desktop program checks and sets first: a display to run on, and the identity
// that links its windows to its launcher and icon.
#include <string>

class QString;

namespace inhouse {

// True when Qt can open its platform: QT_QPA_PLATFORM names one that needs no display
// server (offscreen, minimal, ...), or a Wayland socket or an X server named by
// WAYLAND_DISPLAY / DISPLAY accepts a connection.
bool GraphicalDisplayAvailable();
// "<program>: needs a graphical display (DISPLAY/WAYLAND_DISPLAY not set or not reachable)"
std::string NoDisplayMessage(const std::string& program);
// First thing in main(), before the QApplication: without a display, the one plain line
// above on stderr and exit status 1, in place of Qt's abort.
void RequireGraphicalDisplay(const char* program);

// After the QApplication exists: the desktop file name "org.telemetrysuite.<program>" and
// the window icon of that id, from the installed icon theme, else the packaged icon the
// program has built in (suite_program_icon).
void SetDesktopIdentity(const QString& program);

}  // namespace inhouse
