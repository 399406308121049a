// Value labels, LEDs and bars as a keyboard user and a screen reader meet them, and the
// keys of a main window's menus.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "inhouse/KeyboardAccess.h"
#include "inhouse/Readability.h"
#include "inhouse/ShapeWidget.h"
#include "inhouse/ValueLabel.h"
#include "inhouse/WindowsColor.h"

namespace {

using inhouse::AddMenuKeys;
using inhouse::ColorFromWindows;
using inhouse::ContrastRatio;
using inhouse::MakeBar;
using inhouse::MakeLed;
using inhouse::ShapeWidget;
using inhouse::TabInReadingOrder;
using inhouse::ValueLabel;
namespace WindowsColors = inhouse::WindowsColors;

// Passed through ColorFromWindows for the panel background; set as an LED's colour, it reads as
// "off".
constexpr uint32_t kNavy = 6697729;  // the consoles' panel colour

// A navy panel with a caption and its value label, as the consoles build them.
struct Panel {
    // Declared before the two child pointers so it exists when their initializers use &window; as
    // their parent it then deletes both labels.
    QWidget window;
    QLabel* caption = new QLabel("Bit Rate", &window);
    ValueLabel* value = new ValueLabel(&window, "LabelBitRate");

    Panel() {
        window.setObjectName("Panel");
        window.resize(240, 60);
        window.setAutoFillBackground(true);
        QPalette p = window.palette();
        p.setColor(QPalette::Window, ColorFromWindows(kNavy));
        window.setPalette(p);
        caption->setGeometry(4, 20, 100, 17);
        value->setGeometry(106, 20, 114, 17);
        value->SetBackgroundColor(WindowsColors::kBlack);
        value->SetTextColor(WindowsColors::kYellow);
        value->setText("1.0000 MBps");
        // Making the value label the caption's buddy is what gives it the accessible name "Bit
        // Rate".
        caption->setBuddy(value);
    }
};

// Wraps the interface in a unique_ptr with an empty deleter, so call sites can use -> and test it
// for null like an owned pointer while Qt's cache keeps ownership.
std::unique_ptr<QAccessibleInterface, void (*)(QAccessibleInterface*)> Interface(QObject* o) {
    // Interfaces belong to Qt's cache; nothing to free.
    return {QAccessible::queryAccessibleInterface(o), [](QAccessibleInterface*) {}};
}

}  // namespace

// Connecting a handler to clicked is the only change between the two halves, and it alone moves
// the label from no focus and static text to Tab focus and the button role.
TEST(ValueLabelKeys, OnlyALabelWithAHandlerIsAControl) {
    Panel panel;
    EXPECT_EQ(Qt::NoFocus, panel.value->focusPolicy());  // a shown value, no control
    EXPECT_EQ(QAccessible::StaticText, Interface(panel.value)->role());
    QObject::connect(panel.value, &ValueLabel::clicked, [] {});
    EXPECT_EQ(Qt::TabFocus, panel.value->focusPolicy());
    EXPECT_EQ(QAccessible::Button, Interface(panel.value)->role());
}

TEST(ValueLabelKeys, ClicksOnTheKeysOfAButtonAndOfAContextMenu) {
    Panel panel;
    QSignalSpy spy(panel.value, &ValueLabel::clicked);
    QPoint popupAt;
    QObject::connect(panel.value, &ValueLabel::clicked, [&] { popupAt = panel.value->PopupPoint(); });
    panel.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.window));
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool clicks;
    };
    // Space, Return, keypad Enter, the Menu key and Shift+F10 click; plain F10, Ctrl+Space, a
    // letter and an arrow do not, and the label leaves those events unaccepted so they can go on
    // to its parents.
    for (const Case& c : {Case{Qt::Key_Space, Qt::NoModifier, true}, Case{Qt::Key_Return, Qt::NoModifier, true},
                          Case{Qt::Key_Enter, Qt::KeypadModifier, true}, Case{Qt::Key_Menu, Qt::NoModifier, true},
                          Case{Qt::Key_F10, Qt::ShiftModifier, true}, Case{Qt::Key_F10, Qt::NoModifier, false},
                          Case{Qt::Key_Space, Qt::ControlModifier, false}, Case{Qt::Key_A, Qt::NoModifier, false},
                          Case{Qt::Key_Down, Qt::NoModifier, false}}) {
        const int before = int(spy.count());
        // Reset before each key so that a point left over from an earlier case cannot satisfy the
        // check.
        popupAt = {};
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(panel.value, &press);
        EXPECT_EQ(before + (c.clicks ? 1 : 0), spy.count()) << c.key << " " << c.modifiers;
        EXPECT_EQ(c.clicks, press.isAccepted()) << c.key;
        // A menu opened from a key sits under the label, not at the mouse pointer.
        if (c.clicks) {
            // The expected point is the label's bottom-left corner in global coordinates.
            EXPECT_EQ(panel.value->mapToGlobal(QPoint(0, panel.value->height())), popupAt) << c.key;
        }
    }
    // A held key clicks once.
    const int before = int(spy.count());
    // The last argument marks the press as auto-repeat; the label ignores it, so holding Space
    // gives one click, not one per repeat.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QString(" "), true);
    QApplication::sendEvent(panel.value, &repeat);
    EXPECT_EQ(before, spy.count());
    // After a key click, a mouse click opens its menu at the pointer again.
    QTest::mouseClick(panel.value, Qt::LeftButton);
    // After a mouse click, PopupPoint reports the cursor position instead of the label's corner.
    EXPECT_EQ(QCursor::pos(), popupAt);
}

TEST(ValueLabelKeys, TabReachesTheLabelsInTheirOrderAndTheFrameStandsOut) {
    Panel panel;
    ValueLabel* second = new ValueLabel(&panel.window, "LabelSource");
    second->setGeometry(106, 40, 114, 17);
    second->SetBackgroundColor(WindowsColors::kBlack);
    second->setText("Input 1");
    for (ValueLabel* v : {panel.value, second}) QObject::connect(v, &ValueLabel::clicked, [] {});
    panel.window.show();
    // The window must be active for QTest::keyClick to reach the focused child.
    QApplication::setActiveWindow(&panel.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel.window));
    panel.value->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(panel.value->hasFocus());
    // Tab and Backtab move between the two labels; both have handlers, so both take Tab focus.
    QTest::keyClick(&panel.window, Qt::Key_Tab);
    EXPECT_TRUE(second->hasFocus());
    QTest::keyClick(&panel.window, Qt::Key_Backtab);
    EXPECT_TRUE(panel.value->hasFocus());

    // The focused label's edge against the navy panel and its black face.
    // The frame's outer and inner pixels against the navy panel and the black label.
    struct Case {
        const char* what;
        uint32_t label;
    };
    for (const Case& c :
         {Case{"a value on navy", WindowsColors::kBlack}, Case{"a silver label on navy", WindowsColors::kSilver}}) {
        panel.value->SetBackgroundColor(c.label);
        const QImage image = panel.window.grab().toImage();
        // Eight pixels down lies inside the 17-pixel-high label, away from its top and bottom
        // edges.
        const int y = panel.value->y() + 8;
        const QColor outer = image.pixelColor(panel.value->x(), y);
        // The left edge column touches the panel; kFocusFrameWidth - 1 pixels in is the frame's
        // innermost column, which touches the label's own face.
        const QColor inner = image.pixelColor(panel.value->x() + ValueLabel::kFocusFrameWidth - 1, y);
        // Each side must reach a contrast ratio of at least 3 to 1, for a black label and again
        // for a silver one.
        EXPECT_GE(ContrastRatio(outer, ColorFromWindows(kNavy)), 3.0) << c.what;
        EXPECT_GE(ContrastRatio(inner, ColorFromWindows(c.label)), 3.0) << c.what;
        // The unfocused second label keeps its plain black face at its left edge, so no frame is
        // drawn around it.
        EXPECT_EQ(ColorFromWindows(WindowsColors::kBlack), image.pixelColor(second->x(), second->y() + 8))
            << "no frame unfocused";
    }
}

TEST(ValueLabelAccessibility, NamedByItsCaptionDescribedByItsValuePressedLikeAClick) {
    Panel panel;
    QSignalSpy spy(panel.value, &ValueLabel::clicked);
    auto a = Interface(panel.value);
    ASSERT_TRUE(a);
    EXPECT_EQ("Bit Rate", a->text(QAccessible::Name));  // from the caption whose buddy it is
    // Description and Value both give the shown text and follow setText.
    EXPECT_EQ("1.0000 MBps", a->text(QAccessible::Description));
    EXPECT_EQ("1.0000 MBps", a->text(QAccessible::Value));
    panel.value->setText("2.0000 MBps");
    EXPECT_EQ("2.0000 MBps", a->text(QAccessible::Description));
    panel.value->SetCaption("Track");  // a set caption wins over the buddy
    EXPECT_EQ("Track", a->text(QAccessible::Name));

    // The press action emits clicked once, as a key or mouse click does.
    QAccessibleActionInterface* actions = a->actionInterface();
    ASSERT_NE(nullptr, actions);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(1, spy.count());

    // A label with no caption is named by its text and described by its hint.
    ValueLabel reload(nullptr, "PanelBitsyncReload");
    reload.setText("Re Load");
    reload.setToolTip("Reload entire RT63 setup");
    auto r = Interface(&reload);
    EXPECT_EQ("Re Load", r->text(QAccessible::Name));
    EXPECT_EQ("Reload entire RT63 setup", r->text(QAccessible::Description));
}

TEST(ShapeAccessibility, LedsStateTheirStateInWordsAndBarsTheirPercentage) {
    QWidget panel;
    ShapeWidget* lock = MakeLed(&panel, "ShapePllLocked");
    lock->setToolTip("Lock Status");
    lock->SetMeaning("Lock", "locked", "unlocked");
    auto a = Interface(lock);
    struct Case {
        uint32_t colour;
        const char* name;
    };
    // With the meaning "locked"/"unlocked", lime reads locked, yellow and red read unlocked, and
    // the panel navy reads off.
    for (const Case& c : {Case{WindowsColors::kLime, "Lock: locked"}, Case{WindowsColors::kYellow, "Lock: unlocked"},
                          Case{WindowsColors::kRed, "Lock: unlocked"}, Case{kNavy, "Lock: off"}}) {
        lock->SetBrushColor(c.colour);
        EXPECT_EQ(c.name, a->text(QAccessible::Name)) << c.colour;
    }
    // An LED has the static text role whatever its colour.
    EXPECT_EQ(QAccessible::StaticText, a->role());

    // Colours shared by several states name them all; an LED without a meaning reads its hint.
    ShapeWidget* status = MakeBar(&panel, "ShapeBitsyncStatus");
    // Red is listed for both SEARCH and ERROR, so a red bar names both, joined by "or" in listing
    // order; lime and yellow both give LOCK.
    status->SetMeaning("Bit Sync", {{WindowsColors::kRed, "SEARCH"},
                                    {WindowsColors::kLime, "LOCK"},
                                    {WindowsColors::kYellow, "LOCK"},
                                    {WindowsColors::kRed, "ERROR"}});
    status->SetBrushColor(WindowsColors::kRed);
    EXPECT_EQ("Bit Sync: SEARCH or ERROR", Interface(status)->text(QAccessible::Name));
    ShapeWidget* health = MakeLed(&panel, "ShapeBit0");
    health->setToolTip("Overall Health Flag");
    health->SetBrushColor(WindowsColors::kRed);
    // Without SetMeaning the LED is named by its tool tip, with red read as fault and lime as ok.
    EXPECT_EQ("Overall Health Flag: fault", Interface(health)->text(QAccessible::Name));
    health->SetBrushColor(WindowsColors::kLime);
    EXPECT_EQ("Overall Health Flag: ok", Interface(health)->text(QAccessible::Name));

    ShapeWidget* bar = MakeBar(&panel, "ShapeDutyCycle1s");
    bar->setAccessibleName("Ones");
    // A bar has no value interface until a percentage is set.
    EXPECT_EQ(nullptr, Interface(bar)->valueInterface());  // no percentage yet
    bar->SetPercent(42);
    // The interface is fetched again after SetPercent; it now has the progress bar role, 42 out of
    // a maximum of 100, and the value text "42 %".
    auto b = Interface(bar);
    EXPECT_EQ(QAccessible::ProgressBar, b->role());
    EXPECT_EQ("Ones", b->text(QAccessible::Name));
    ASSERT_NE(nullptr, b->valueInterface());
    EXPECT_EQ(42.0, b->valueInterface()->currentValue().toDouble());
    EXPECT_EQ(100.0, b->valueInterface()->maximumValue().toDouble());
    EXPECT_EQ("42 %", b->text(QAccessible::Value));
}

TEST(MenuKeys, F10OpensTheFirstMenuAndCtrlQClosesTheNormalWay) {
    // Counts close events so the test can see that Ctrl+Q goes through the normal close path
    // exactly once.
    struct Form : QMainWindow {
        int closes = 0;
        void closeEvent(QCloseEvent* e) override {
            ++closes;
            QMainWindow::closeEvent(e);
        }
    } form;
    QMenu* hidden = form.menuBar()->addMenu("&Hidden");
    // A hidden first menu checks that F10 skips menus whose action is not visible.
    hidden->menuAction()->setVisible(false);
    QMenu* file = form.menuBar()->addMenu("&File");
    file->addAction("&Save");
    AddMenuKeys(&form);
    form.resize(300, 100);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_F10);
    EXPECT_TRUE(file->isVisible());
    EXPECT_FALSE(hidden->isVisible());
    // The open popup is closed first so that Ctrl+Q reaches the form and not the menu.
    file->close();
    QTest::keyClick(&form, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(1, form.closes);
    // The close event is passed on to QMainWindow, which accepts it, so the window hides.
    EXPECT_FALSE(form.isVisible());
}

TEST(TabInReadingOrder, GoesTopToBottomWhicheverPanelWasMadeFirst) {
    QWidget window;
    window.resize(300, 200);
    // Qt's default focus chain follows creation order, which would put the lower panel's controls
    // first; TabInReadingOrder must reorder them by position.
    QWidget* lower = new QWidget(&window);  // made first, shown below
    lower->setGeometry(0, 100, 300, 100);
    QWidget* upper = new QWidget(&window);
    upper->setGeometry(0, 0, 300, 100);
    auto control = [](QWidget* parent, const char* name, QRect geometry) {
        auto* v = new ValueLabel(parent, name);
        v->setGeometry(geometry);
        QObject::connect(v, &ValueLabel::clicked, [] {});
        return v;
    };
    ValueLabel* code = control(lower, "LabelCode", {100, 10, 80, 16});
    ValueLabel* track = control(lower, "LabelTrack", {100, 30, 80, 16});
    ValueLabel* source = control(upper, "LabelSource", {100, 30, 80, 16});
    ValueLabel* rate = control(upper, "LabelBitRate", {100, 10, 80, 16});
    // Expected order: the upper panel by row, then column (rate at y 10 x 100, reload at y 10 x
    // 200, source at y 30), then the lower panel's code and track.
    ValueLabel* reload = control(upper, "PanelBitsyncReload", {200, 10, 60, 16});  // right of the rate
    TabInReadingOrder(&window);
    // The controls as Tab meets them from the first.
    std::vector<QWidget*> order = {rate};
    // Walks the focus chain from rate and keeps only widgets that take Tab focus; it stops on
    // getting back to rate or once five are collected, so a chain that never closes cannot loop
    // forever.
    for (QWidget* w = rate->nextInFocusChain(); w != rate && order.size() < 5; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) order.push_back(w);
    EXPECT_EQ((std::vector<QWidget*>{rate, reload, source, code, track}), order);
}
