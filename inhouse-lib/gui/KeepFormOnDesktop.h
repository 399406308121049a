#pragma once
// Brings back into view a window remembered on a monitor that is no longer attached.
class QScreen;
class QWidget;

// Stores the desktop size in ScreenSize; a left edge beyond desktop width - 10 moves to
// 50, a top edge below desktop height - 10 moves to 50.  No screen: the primary one.
void KeepFormOnDesktop(QScreen* screen, QWidget* form);
