#pragma once
// The main window as the paint floors of both consoles' idle benches show it: the menu
// bar over a fixed client area, painted once.
#include <QMainWindow>
#include <QMenuBar>

inline void ShowFloorMainWindow(QMainWindow& main, int width) {
    main.menuBar()->addMenu("&File");
    main.menuBar()->addMenu("&Setup");
    main.setCentralWidget(new QWidget);
    main.setFixedSize(width, 30 + main.menuBar()->sizeHint().height());
    main.show();
}
