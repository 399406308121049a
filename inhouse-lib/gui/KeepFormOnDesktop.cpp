#include "KeepFormOnDesktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "QelWinSpeakerUnit.h"

void KeepFormOnDesktop(QScreen* screen, QWidget* form)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen || !form)
        return;
    // The whole desktop, all monitors together.
    const QRect desktop = screen->virtualGeometry();
    ScreenSize.width = desktop.width();
    ScreenSize.height = desktop.height();
    if (form->x() > ScreenSize.width - 10)
        form->move(50, form->y());
    if (form->y() > ScreenSize.height - 10)
        form->move(form->x(), 50);
}
