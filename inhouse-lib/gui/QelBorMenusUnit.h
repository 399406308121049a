#pragma once
// Turns the sender of a click back into the menu entry.
class QAction;
class QObject;

// The sender as a menu entry when its class is exactly QAction (a subclass does not count).
QAction* AsMenuItem(QObject* sender);
