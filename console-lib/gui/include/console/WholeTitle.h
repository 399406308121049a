#pragma once
// A console's main window shows its whole title: the window manager cuts a title wider
// than the window, so the window grows for it.
class QMainWindow;
class QString;

namespace console {

// Sets `title`; the fixed-size window is as wide as the title needs, never narrower than
// `designWidth`, and the client area below its menu bar keeps `clientHeight`.
void SetWholeTitle(QMainWindow& window, const QString& title, int designWidth, int clientHeight);

}  // namespace console
