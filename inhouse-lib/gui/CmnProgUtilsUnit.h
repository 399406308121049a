#pragma once
// Popup menus filled at run time from a table of texts.  Each entry is a QAction owned
// by the menu; its tag (the table index) is kept in QAction::data() as an int.
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QObject;

namespace inhouse {

using MenuClickHandler = std::function<void(QObject* sender)>;

int MenuItemTag(const QAction* item);  // the tag stored by AddPopupMenuItem

}  // namespace inhouse

// Removes and frees every entry of the menu (freed once control returns to the event
// loop, so a handler may rebuild the menu whose entry it is running from).
void ClearPopupMenu(QMenu* menu);
// Appends an entry with the caption and tag; `onClick` gets the action as sender.  The
// action is named prefix + "_Single" when that is a valid identifier not yet used by
// another entry of the menu; otherwise it stays unnamed.
QAction* AddPopupMenuItem(QMenu* menu, const QString& prefix, const QString& caption, inhouse::MenuClickHandler onClick,
                          int index);
