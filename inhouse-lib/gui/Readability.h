#pragma once
// Keeps a form's menus and check boxes readable when the form paints its panels dark.
#include <string>
#include <vector>

class QColor;
class QMenuBar;
class QWidget;

namespace inhouse {

// The contrast ratio of two colours for text (1 to 21; 4.5 is the least for normal text).
double ContrastRatio(const QColor& a, const QColor& b);

// Gives the menu bar and its menus the application's standard colours, whatever the
// form's own palette is.
void UseStandardMenuColors(QMenuBar* bar);
// Gives the check boxes and radio buttons below `root` an indicator with the standard
// light face and dark mark, so an unticked one stays visible on a dark panel; their
// captions keep the panel's text colour, background and font, also when a style sheet
// gave them (the sheet is replaced by the same colours in the palette).
void MakeIndicatorsVisible(QWidget* root);
// Both, for every menu bar and indicator of `form`.  Call once its controls exist.
void KeepControlsReadable(QWidget* form);

// What keeps the shown texts below `root` from being read, one line per fault naming the
// widget: a text cut by its widget, a widget cut by its parent, a control that covers its
// frame's border, two texts on one row closer than 3 pixels, text on its background below
// 4.5:1.  Empty: readable.
std::vector<std::string> ReadabilityProblems(QWidget* root);

}  // namespace inhouse
