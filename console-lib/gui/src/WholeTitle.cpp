#include "console/WholeTitle.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <algorithm>

#include "QtDialogsService.h"

namespace console {

void SetWholeTitle(QMainWindow& window, const QString& title, int designWidth, int clientHeight) {
    window.setWindowTitle(title);
    const int wide = std::max(designWidth, WidthForTitle(title, QApplication::font()));
    if (QWidget* client = window.centralWidget()) client->setFixedSize(wide, clientHeight);
    window.setFixedSize(wide, clientHeight + window.menuBar()->sizeHint().height());
}

}  // namespace console
