#pragma once
// The keyboard's ways into a main window besides the menus' mnemonics: F10 opens the first
// menu of its bar, Ctrl+Q closes the window the normal way (its close event runs).
class QMainWindow;

void AddMenuKeys(QMainWindow* form);
