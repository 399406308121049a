#pragma once
// Brings back into view a window remembered on a monitor that is no longer attached, or
// placed partly off the screen.
#include <QPoint>

class QScreen;
class QWidget;

// Stores the desktop size in ScreenSize; a left edge beyond desktop width - 10 moves to
// 50, a top edge below desktop height - 10 moves to 50.  Then the whole frame (title bar
// and borders included) is kept on the available part of the screen it lies on: a place
// past the left or top edge, or one that hangs over the right or bottom edge, moves just
// far enough in.  No screen: the primary one.  The form's place is its frame's place
// (QWidget::pos); before it is shown, the frame is taken from a framed window of the
// program, or estimated.
void KeepFormOnDesktop(QScreen* screen, QWidget* form);

namespace inhouse {

// Puts the form's frame (title bar and borders included) at `at`, also when the window
// exists but the window manager has not framed it yet: the place a form reports (pos())
// is the place it comes back to.
void MoveFrameTo(QWidget* form, QPoint at);
// MoveFrameTo, then KeepFormOnDesktop: a remembered place restored.
void PlaceFormOnDesktop(QWidget* form, QPoint at);

}  // namespace inhouse
