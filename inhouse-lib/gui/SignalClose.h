#pragma once
// SIGTERM and SIGINT close a window the way its close box does.
class QWidget;

// The handler only writes the signal number into a pipe; a socket notifier on the GUI
// thread reads it and closes `window`. Call after the window exists; a later call moves
// the close to its window.
void CloseOnTerminationSignals(QWidget* window);
