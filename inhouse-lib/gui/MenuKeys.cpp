/*
 * Gives a main window two shortcut actions that are owned by the form and appear in no menu. F10
 * activates the first visible, enabled menu-bar entry that opens a menu, and Ctrl+Q calls the
 * window's close.
 */
#include "MenuKeys.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>

namespace {

void OpenFirstMenu(QMainWindow* form)
{
    QMenuBar* bar = form->menuBar();
    for (QAction* menu : bar->actions()) {
        // When no entry qualifies, the key does nothing.
        if (menu->isVisible() && menu->isEnabled() && menu->menu()) {
            bar->setActiveAction(menu);
            return;
        }
    }
}

QAction* AddKey(QMainWindow* form, const char* name, const QKeySequence& key)
{
    auto* action = new QAction(form);
    action->setObjectName(name);
    action->setShortcut(key);
    form->addAction(action);  // a key of the window, no menu entry
    return action;
}

}  // namespace

void AddMenuKeys(QMainWindow* form)
{
    QObject::connect(AddKey(form, "MenuBarKey", QKeySequence(Qt::Key_F10)), &QAction::triggered, form,
                     [form] { OpenFirstMenu(form); });
    QObject::connect(AddKey(form, "ExitKey", QKeySequence(Qt::CTRL | Qt::Key_Q)), &QAction::triggered, form,
                     &QWidget::close);
}
