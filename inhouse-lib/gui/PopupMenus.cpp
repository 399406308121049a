/*
 * Builds and empties popup menus made of actions. ClearPopupMenu removes every entry and frees
 * only the ones the menu parents. AddPopupMenuItem appends an entry carrying an integer tag and an
 * optional click handler, and MenuItemTag reads that tag back. AsMenuItem narrows a click's sender
 * to an entry.
 */
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QRegularExpression>

#include "inhouse/CmnProgUtilsUnit.h"
#include "inhouse/QelBorMenusUnit.h"

void ClearPopupMenu(QMenu* menu) {
    if (!menu) return;
    for (QAction* action : menu->actions()) {
        menu->removeAction(action);
        if (action->parent() != menu) continue;  // not ours to free
        // The handler running right now may belong to one of these entries.
        if (QCoreApplication::instance())
            action->deleteLater();
        else
            delete action;
    }
}

QAction* AddPopupMenuItem(QMenu* menu, const QString& prefix, const QString& caption, inhouse::MenuClickHandler onClick,
                          int index) {
    if (!menu) return nullptr;
    auto* item = new QAction(caption, menu);
    item->setData(index);
    // The item is the connection's context, so the handler is dropped along with the item. The
    // handler receives the clicked item itself.
    if (onClick) QObject::connect(item, &QAction::triggered, item, [item, onClick] { onClick(item); });

    static const QRegularExpression identifier("^[A-Za-z_][A-Za-z0-9_]*$");
    // The name is given only when no entry already has it and it is a valid identifier. For
    // example, the prefix "File Open" yields "File Open_Single", which fails the pattern, so that
    // item stays unnamed.
    const QString name = prefix + "_Single";
    bool taken = false;
    for (const QAction* other : menu->actions()) taken = taken || other->objectName() == name;
    if (!taken && identifier.match(name).hasMatch()) item->setObjectName(name);

    menu->addAction(item);
    return item;
}

namespace inhouse {

// A null item yields 0, and so does data that does not convert to an int.
int MenuItemTag(const QAction* item) { return item ? item->data().toInt() : 0; }

}  // namespace inhouse

QAction* AsMenuItem(QObject* sender) {
    if (sender && sender->metaObject() == &QAction::staticMetaObject) return static_cast<QAction*>(sender);
    return nullptr;
}
