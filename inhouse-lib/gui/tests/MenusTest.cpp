/*
 * Checks the popup-menu helpers. AddPopupMenuItem adds a tagged action that calls a handler,
 * AsMenuItem accepts only plain QAction senders, and ClearPopupMenu empties a menu by scheduling
 * its own entries for deletion and detaching other actions. Because that deletion is deferred, the
 * tests deliver the pending deletes themselves before checking that entries were freed.
 */
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QWidgetAction>
#include <gtest/gtest.h>

#include "inhouse/CmnProgUtilsUnit.h"
#include "inhouse/QelBorMenusUnit.h"

namespace {

using inhouse::MenuClickHandler;
using inhouse::MenuItemTag;

// Delivers pending deleteLater requests without running an event loop.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
}  // namespace

// A name is kept only if it looks like an identifier, and only on the first entry with it, with
// "_Single" added; a repeat, a name with a space and one starting with a digit all leave the entry
// unnamed.
TEST(PopupMenu, EntriesKeepCaptionTagAndOnlyTheFirstOfAPrefixIsNamed) {
    QMenu menu;
    AddPopupMenuItem(&menu, "SubMenuLoopBandwidth0", "0.1 %", {}, 0);
    AddPopupMenuItem(&menu, "SubMenuLoopBandwidth0", "0.3 %", {}, 1);
    AddPopupMenuItem(&menu, "Sub Menu", "bad name", {}, 2);
    AddPopupMenuItem(&menu, "9Lives", "bad name", {}, 3);
    AddPopupMenuItem(&menu, "SubMenuLoopBandwidth3", "3 %", {}, 7);

    const auto items = menu.actions();
    ASSERT_EQ(5, items.size());
    EXPECT_EQ("SubMenuLoopBandwidth0_Single", items[0]->objectName());
    EXPECT_EQ("", items[1]->objectName());
    EXPECT_EQ("", items[2]->objectName());
    EXPECT_EQ("", items[3]->objectName());
    EXPECT_EQ("SubMenuLoopBandwidth3_Single", items[4]->objectName());
    EXPECT_EQ("0.3 %", items[1]->text());
    EXPECT_EQ(7, MenuItemTag(items[4]));
    EXPECT_EQ(&menu, items[0]->parent());
}

TEST(PopupMenu, ClickHandlerReadsTheTagAndIgnoresOtherSenders) {
    QMenu menu;
    int chosen = -1;
    MenuClickHandler handler = [&](QObject* sender) {
        QAction* item = AsMenuItem(sender);
        if (!item) return;
        chosen = MenuItemTag(item);
    };
    AddPopupMenuItem(&menu, "SubMenuCode0", "NRZ-L", handler, 0);
    AddPopupMenuItem(&menu, "SubMenuCode1", "NRZ-M", handler, 1);
    menu.actions()[1]->trigger();
    EXPECT_EQ(1, chosen);

    QLabel label;
    // QWidgetAction derives from QAction, yet AsMenuItem rejects it, as it does a widget and
    // nullptr, so the tag stays -1.
    QWidgetAction subclass(nullptr);
    chosen = -1;
    handler(&label);
    handler(&subclass);
    handler(nullptr);
    EXPECT_EQ(-1, chosen);
    EXPECT_EQ(menu.actions()[0], AsMenuItem(menu.actions()[0]));
}

TEST(PopupMenu, ClearFreesOwnEntriesAndLeavesOthersAlive) {
    QMenu menu;
    ClearPopupMenu(&menu);  // empty: nothing happens
    EXPECT_TRUE(menu.actions().isEmpty());

    QPointer<QAction> own = AddPopupMenuItem(&menu, "SubMenuImpedance0", "50 Ohm", {}, 0);
    QAction foreign("shared");
    menu.addAction(&foreign);
    // The own entry is removed and only scheduled for deletion; the foreign action is detached and
    // stays usable.
    ClearPopupMenu(&menu);
    EXPECT_TRUE(menu.actions().isEmpty());

    // The old entry no longer counts for the name, even before it is freed.
    QAction* again = AddPopupMenuItem(&menu, "SubMenuImpedance0", "50 Ohm", {}, 0);
    EXPECT_EQ("SubMenuImpedance0_Single", again->objectName());
    FlushDeletes();
    EXPECT_TRUE(own.isNull());
    EXPECT_EQ("shared", foreign.text());
}

// ClearPopupMenu runs inside the triggered entry's own handler; because deletion is deferred, that
// entry lives until the flush, and the new entry gets the name again.
TEST(PopupMenu, HandlerMayRebuildItsOwnMenu) {
    QMenu menu;
    int rebuilt = 0;
    MenuClickHandler rebuild = [&](QObject* sender) {
        if (!AsMenuItem(sender)) return;
        ClearPopupMenu(&menu);
        AddPopupMenuItem(&menu, "SubMenuSource0", "A", {}, 0);
        ++rebuilt;
    };
    AddPopupMenuItem(&menu, "SubMenuSource0", "A", rebuild, 0);
    menu.actions()[0]->trigger();
    FlushDeletes();
    EXPECT_EQ(1, rebuilt);
    ASSERT_EQ(1, menu.actions().size());
    EXPECT_EQ("SubMenuSource0_Single", menu.actions()[0]->objectName());
}
