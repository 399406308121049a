#pragma once
// What screen readers see of the panels' own widgets (value labels, LEDs and bars), through
// Qt's accessibility interfaces.  Installed by the widgets' constructors; once is enough.
#include <QString>

class QWidget;

namespace inhouse {

void InstallAccessibleWidgets();

// The text of the label whose buddy `widget` is (mnemonic marks taken out); empty: none.
QString BuddyCaption(const QWidget* widget);

}  // namespace inhouse
