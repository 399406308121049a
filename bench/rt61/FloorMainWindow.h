#pragma once
// The main window as the paint floors of both consoles' idle benches show it: the menu
// bar over a fixed client area, painted once.
#include <QDateTime>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPolygon>
#include <QWidget>

inline void ShowFloorMainWindow(QMainWindow& main, int width) {
    main.menuBar()->addMenu("&File");
    main.menuBar()->addMenu("&Setup");
    main.setCentralWidget(new QWidget);
    main.setFixedSize(width, 30 + main.menuBar()->sizeHint().height());
    main.show();
}

// A chart as the floors draw one: a green line on black.
inline void PaintFloorChart(QWidget* chart, const QPolygon& line) {
    QPainter painter(chart);
    painter.fillRect(chart->rect(), Qt::black);
    painter.setPen(Qt::green);
    painter.drawPolyline(line);
}

// The time as the IRIG panels show it ("ddd:hh:mm:ss.mmm", the day of the year first):
// the floors paint the same glyphs the consoles do.
inline QString FloorTimeOfYear() {
    const QDateTime now = QDateTime::currentDateTime();
    const QTime t = now.time();
    return QString::asprintf("%03d:%02d:%02d:%06.3f", now.date().dayOfYear(), t.hour(), t.minute(),
                             t.second() + t.msec() / 1000.0);
}
