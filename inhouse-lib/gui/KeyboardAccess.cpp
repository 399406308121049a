/*
 * Adds window-wide keys to a main window and orders Tab focus by position on screen. AddMenuKeys
 * makes two shortcut actions through AddKey. Each action is owned by the form and sits in no menu.
 * F10 activates the first usable entry on the menu bar, and Ctrl+Q closes the form.
 * TabInReadingOrder gathers the area's tab-focusable children and chains them in sorted order.
 */
#include "inhouse/KeyboardAccess.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <algorithm>
#include <vector>

namespace inhouse {

namespace {

void OpenFirstMenu(QMainWindow* form) {
    QMenuBar* bar = form->menuBar();
    for (QAction* menu : bar->actions()) {
        // Entries with no submenu (plain actions, separators) are skipped, and with no entry that
        // qualifies F10 does nothing.
        if (menu->isVisible() && menu->isEnabled() && menu->menu()) {
            bar->setActiveAction(menu);
            return;
        }
    }
}

QAction* AddKey(QMainWindow* form, const char* name, const QKeySequence& key) {
    auto* action = new QAction(form);
    action->setObjectName(name);
    action->setShortcut(key);
    form->addAction(action);  // a key of the window, no menu entry
    return action;
}

}  // namespace

void AddMenuKeys(QMainWindow* form) {
    QObject::connect(AddKey(form, "MenuBarKey", QKeySequence(Qt::Key_F10)), &QAction::triggered, form,
                     [form] { OpenFirstMenu(form); });
    QObject::connect(AddKey(form, "ExitKey", QKeySequence(Qt::CTRL | Qt::Key_Q)), &QAction::triggered, form,
                     &QWidget::close);
}

void TabInReadingOrder(QWidget* area) {
    std::vector<QWidget*> controls;
    // Only widgets that take Tab focus, have no focus proxy and belong to the area's own top-level
    // window join the chain.
    for (QWidget* w : area->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->window() == area->window())
            controls.push_back(w);
    // Sorting uses each widget's top-left point in area coordinates, so (0,10) comes before
    // (50,10), which comes before (0,20). Ties keep the findChildren order.
    std::stable_sort(controls.begin(), controls.end(), [area](const QWidget* a, const QWidget* b) {
        const QPoint pa = a->mapTo(area, QPoint(0, 0)), pb = b->mapTo(area, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    // Each neighbour pair is linked in turn, and with fewer than two controls nothing changes.
    for (std::size_t i = 1; i < controls.size(); ++i) QWidget::setTabOrder(controls[i - 1], controls[i]);
}

}  // namespace inhouse
