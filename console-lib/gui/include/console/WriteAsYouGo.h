#pragma once
// A console's configuration and window places on disk within 2 s of whatever the
// operator changes: a setting, Re Load, a window moved, opened or closed, a Recall or a
// Save As. A change starts a 1 s wait (a burst of changes is one write); then a snapshot
// is taken here, on the GUI thread, and written by a BackgroundWriter. Only what
// differs from the last write is written, so an idle console writes nothing.
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "console/BackgroundWriter.h"

namespace console {

class WriteAsYouGo : public QObject {
public:
    // `snapshot` gives the files as they are now; it is taken at once as the state at
    // start-up (nothing to write). Watches the windows and the operator's input from now on.
    explicit WriteAsYouGo(std::function<ConsoleFiles()> snapshot);
    ~WriteAsYouGo() override;  // Stop()

    // Something the operator sees in the files may have changed: written within 2 s.
    void Changed();
    // The running console's writer Changed() (none: nothing), for the places a setup is
    // edited or sent to a card.
    static void Note();
    // Before a save of the same files on the GUI thread (File > Save As, Recall).
    void Settle() { writer_.Settle(); }
    // For the exit, which writes the files itself: the write in flight ends, nothing more.
    void Stop();

    static constexpr int kDelayMs = 1000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WriteNow();

    std::function<ConsoleFiles()> snapshot_;
    BackgroundWriter writer_;
    QTimer timer_;
    bool stopped_ = false;
};

}  // namespace console
