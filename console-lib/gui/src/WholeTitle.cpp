#include "console/WholeTitle.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <algorithm>

#include "inhouse/KeepFormOnDesktop.h"
#include "inhouse/QtDialogsService.h"

namespace console {

void SetWholeTitle(QMainWindow& window, const QString& title, int designWidth, int clientHeight) {
    window.setWindowTitle(title);
    const int wide = std::max(designWidth, inhouse::WidthForTitle(title, QApplication::font()));
    const QSize size(wide, clientHeight + window.menuBar()->sizeHint().height());
    if (size == window.size()) return;
    // The frame stays where it was placed: a native window whose size differs from its
    // form's when it is framed would take the place for the client's.
    const QPoint place = window.pos();
    if (QWidget* client = window.centralWidget()) client->setFixedSize(wide, clientHeight);
    window.setFixedSize(size);
    inhouse::MoveFrameTo(&window, place);
}

}  // namespace console
