#pragma once
// The keyboard's ways through a window besides the menus' mnemonics.
class QMainWindow;
class QWidget;

namespace inhouse {

// F10 opens the first menu of the form's bar, Ctrl+Q closes the form the normal way (its
// close event runs).
void AddMenuKeys(QMainWindow* form);

// Tab and Shift+Tab go through the controls in `area` as they are read: top to bottom, left
// to right within a row, whichever panel made them first.
void TabInReadingOrder(QWidget* area);

}  // namespace inhouse
