#pragma once
// What screen readers see of the panels' own widgets (value labels, LEDs and bars), through
// Qt's accessibility interfaces.  Installed by the widgets' constructors; once is enough.
void InstallAccessibleWidgets();
