/*
 * Exercises the library's Qt widgets and helpers inside a running Qt application. It covers the
 * Windows colour number conversions, the value label's click signal and its plain-text painting,
 * the LED and bar shapes' geometry and pixels, and the rule that keeps a form's frame on the
 * available screen. Widgets are checked by grabbing or rendering them to images and comparing
 * pixels, and their signals are counted with QSignalSpy.
 */
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>
#include <gtest/gtest.h>

#include "inhouse/KeepFormOnDesktop.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/ShapeWidget.h"
#include "inhouse/ValueLabel.h"
#include "inhouse/WindowsColor.h"

namespace {

using inhouse::ColorFromWindows;
using inhouse::MakeBar;
using inhouse::MakeLed;
using inhouse::ShapeWidget;
using inhouse::ValueLabel;
namespace WindowsColors = inhouse::WindowsColors;
using inhouse::WindowsFromColor;

}  // namespace

// Each case holds a Windows colour number and its channels, and is checked both ways. Red is the
// low byte and blue the high one, so 0x123456 is red 0x56, green 0x34 and blue 0x12.
TEST(WindowsColor, BlueInTheHighByteRedInTheLow) {
    struct Case {
        uint32_t windows;
        int r, g, b;
    };
    for (const Case& c : {Case{6697729, 0x01, 0x33, 0x66}, Case{65535, 255, 255, 0}, Case{16777215, 255, 255, 255},
                          Case{0x0000FF, 255, 0, 0}, Case{0xFF0000, 0, 0, 255}, Case{0x123456, 0x56, 0x34, 0x12}}) {
        EXPECT_EQ(QColor(c.r, c.g, c.b), ColorFromWindows(c.windows)) << c.windows;
        EXPECT_EQ(c.windows, WindowsFromColor(QColor(c.r, c.g, c.b))) << c.windows;
    }
    // The round trip of 0xFF563412 drops the top byte and gives back 0x563412.
    EXPECT_EQ(0x563412u, WindowsFromColor(ColorFromWindows(0xFF563412)));  // the top byte is not a colour
}

TEST(ValueLabel, EmitsClickedOnALeftOrRightClick) {
    ValueLabel label(nullptr, "LabelBitRate");
    label.resize(80, 20);
    label.show();
    QSignalSpy spy(&label, &ValueLabel::clicked);
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(1, spy.count());
    QTest::mouseClick(&label, Qt::RightButton);  // the hints say "Right Click to Change"
    EXPECT_EQ(2, spy.count());
    QTest::mouseClick(&label, Qt::MiddleButton);
    // A middle click emits nothing, so the count stays at 2.
    EXPECT_EQ(2, spy.count());
    // A double click as the window system delivers it: press, release, double click, release.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        // Each pass must add exactly one signal, because the double-click event between the two
        // releases must not count as a second click. Over the two buttons this takes the count
        // from 2 to 4.
        const int before = int(spy.count());
        QTest::mouseClick(&label, button);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), label.mapToGlobal(QPointF(5, 5)), button, button,
                        Qt::NoModifier);
        QApplication::sendEvent(&label, &dbl);
        QTest::mouseRelease(&label, button);
        EXPECT_EQ(before + 1, spy.count()) << button;
    }
    QTest::mousePress(&label, Qt::RightButton);
    // A press whose release lands outside the 80-pixel-wide label emits nothing, so the count
    // stays at 4. The next ordinary click still brings it to 5.
    QTest::mouseRelease(&label, Qt::RightButton, {}, QPoint(200, 5));  // released beside it
    EXPECT_EQ(4, spy.count());
    EXPECT_EQ("LabelBitRate", label.objectName());
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(5, spy.count());

    // 65535 is 0x00FFFF, which is red and green 255 and blue 0, so the text colour reads as
    // yellow. The getters return the numbers as they were set.
    label.SetTextColor(65535);
    label.SetBackgroundColor(0);
    EXPECT_EQ(65535u, label.TextColor());
    EXPECT_EQ(0u, label.BackgroundColor());
    EXPECT_EQ(QColor(Qt::yellow), label.palette().color(QPalette::WindowText));
}

// A clickable label (it takes the focus) shows its value as a plain label does, focused
// or not, and keeps no rich-text document for it: Qt would make one for a label that
// takes the focus, at about ten times a plain label's cost per value and per paint.
TEST(ValueLabel, AClickableLabelShowsItsValueAsAPlainLabelDoes) {
    // Counts the label's children of the Qt class that holds a rich-text document; zero means the
    // label keeps no such document.
    auto documents = [](const QLabel& label) {
        int n = 0;
        for (const QObject* child : label.children()) n += child->inherits("QWidgetTextControl");
        return n;
    };
    ValueLabel plain(nullptr, "LabelPlain"), clickable(nullptr, "LabelClickable");
    // The clickable label gets a receiver for clicked, and the assertion then requires that it
    // takes the focus.
    QObject::connect(&clickable, &ValueLabel::clicked, [] {});
    ASSERT_NE(Qt::NoFocus, clickable.focusPolicy());
    for (ValueLabel* label : {&plain, &clickable}) {
        label->setGeometry(0, 0, 114, 17);
        label->setAlignment(Qt::AlignCenter);
        label->SetBackgroundColor(0);
        label->SetTextColor(65535);
    }
    // The empty string is included so that clearing a value is checked as well as setting one.
    for (const QString& value : {QStringLiteral("NRZ-L"), QStringLiteral("1.000000 Mbps"), QString()}) {
        plain.setText(value);
        clickable.setText(value);
        EXPECT_EQ(value, clickable.text());
        EXPECT_EQ(0, documents(clickable)) << value.toStdString();
        // Both labels share geometry, alignment and colours, so their grabbed images must match
        // pixel for pixel. The document count is checked again after painting, since a paint could
        // create a document.
        EXPECT_EQ(plain.grab().toImage(), clickable.grab().toImage()) << value.toStdString();
        EXPECT_EQ(0, documents(clickable)) << "painted " << value.toStdString();
    }
    clickable.show();
    clickable.activateWindow();
    // Once focused by Tab, the label is given new text and still must hold no document.
    clickable.setFocus(Qt::TabFocusReason);
    clickable.setText(QStringLiteral("BIOL"));
    EXPECT_EQ(0, documents(clickable));
    EXPECT_EQ(Qt::TabFocus, clickable.focusPolicy());  // still reached with Tab
}

TEST(ShapeWidget, LedPaintsACircleAndBarAFilledRectangle) {
    QWidget panel;
    ShapeWidget* led = MakeLed(&panel, "ShapePllLocked");
    led->setGeometry(0, 0, 40, 20);
    led->SetBrushColor(WindowsColors::kLime);
    led->SetPenColor(WindowsColors::kBlack);
    EXPECT_EQ(ShapeWidget::Shape::Circle, led->GetShape());
    // The circle sits in a square of the smaller side, centred in the widget: in 40x20 it is 20x20
    // starting at x = (40 - 20) / 2 = 10.
    EXPECT_EQ(QRect(10, 0, 20, 20), led->ShapeRect());

    QImage ledImage = led->grab().toImage();
    // Lime is pure green, so the centre pixel at (20, 10) must be exactly Qt::green.
    EXPECT_EQ(QColor(Qt::green), ledImage.pixelColor(20, 10));  // centre: brush
    EXPECT_NE(QColor(Qt::green), ledImage.pixelColor(11, 1));   // outside the circle's corner
    EXPECT_NE(QColor(Qt::green), ledImage.pixelColor(2, 10));   // beside the circle

    ShapeWidget* bar = MakeBar(&panel, "ShapeEbNoBar");
    bar->setGeometry(0, 0, 10, 50);
    bar->SetBrushColor(WindowsColors::kRed);
    bar->SetPenColor(WindowsColors::kBlue);
    // A bar's shape fills the whole widget.
    EXPECT_EQ(QRect(0, 0, 10, 50), bar->ShapeRect());
    QImage barImage = bar->grab().toImage();
    EXPECT_EQ(QColor(Qt::red), barImage.pixelColor(5, 25));
    EXPECT_EQ(QColor(Qt::blue), barImage.pixelColor(0, 0));  // the pen outlines it
    EXPECT_EQ(QColor(Qt::blue), barImage.pixelColor(9, 49));
    // Windows red is 0x0000FF, with red in the low byte, so the brush reads back as 255.
    EXPECT_EQ(255u, bar->BrushColor());
}

// The rectangles' quick fill must give the pixels the stroked rectangle gives, at every size
// a bar can take (5-pixel floors, empty density bars, one-pixel slivers).
TEST(ShapeWidget, RectanglesPaintAsTheStrokedShape) {
    // Every combination of device pixel ratio, rectangular shape, pen width and size is rendered
    // twice: once by the widget and once by QPainter::drawRect. The two images must be identical.
    for (const qreal scale : {1.0, 1.25, 1.5, 2.0})
        for (const auto shape : {ShapeWidget::Shape::Rectangle, ShapeWidget::Shape::Square})
            for (int penWidth : {0, 1})
                for (int width : {1, 2, 3, 5, 18, 114})
                    for (int height : {1, 2, 3, 5, 20, 161}) {
                        SCOPED_TRACE(testing::Message() << "scale " << scale << " shape " << int(shape) << " pen "
                                                        << penWidth << " " << width << "x" << height);
                        ShapeWidget bar(nullptr, "ShapeBar", shape);
                        bar.resize(width, height);
                        bar.SetBrushColor(WindowsColors::kLime);
                        bar.SetPenColor(WindowsColors::kRed);
                        bar.SetPenWidth(penWidth);
                        // The image has the widget's size in device pixels, rounded up: 5 logical
                        // pixels at scale 1.25 give qCeil(6.25) = 7.
                        const QSize pixels(qCeil(width * scale), qCeil(height * scale));
                        QImage quick(pixels, QImage::Format_ARGB32_Premultiplied);
                        quick.setDevicePixelRatio(scale);
                        // Both images start blue, so any pixel that one painter fills and the
                        // other leaves untouched makes them differ.
                        quick.fill(Qt::blue);
                        bar.render(&quick, {}, {}, QWidget::RenderFlags());

                        QImage stroked(pixels, QImage::Format_ARGB32_Premultiplied);
                        stroked.setDevicePixelRatio(scale);
                        stroked.fill(Qt::blue);
                        {
                            QPainter painter(&stroked);
                            painter.setBrush(QColor(Qt::green));
                            // In the expected image, pen width 0 stands for no outline at all.
                            if (penWidth > 0)
                                painter.setPen(QPen(QColor(Qt::red), penWidth));
                            else
                                painter.setPen(Qt::NoPen);
                            // An odd pen width shrinks the expected rectangle by one on the right
                            // and bottom, so that a one-pixel outline stays on the bar's own
                            // pixels.
                            const int odd = penWidth % 2;
                            painter.drawRect(QRectF(bar.ShapeRect()).adjusted(0, 0, -odd, -odd));
                        }
                        ASSERT_EQ(quick, stroked);
                    }
}

TEST(KeepFormOnDesktop, KeepsTheWholeFrameOnTheAvailableScreen) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(nullptr, screen);
    // The virtual geometry spans every screen; the available geometry is the primary screen
    // without the window manager's reserved areas.
    const QRect desktop = screen->virtualGeometry();
    const QRect room = screen->availableGeometry();
    QWidget form;
    form.setObjectName("TRt61AppMainForm");
    form.resize(300, 100);
    // Not shown: the frame is estimated as a title bar and borders around the client.
    const QSize frame = form.frameGeometry().size().grownBy(QMargins(4, 8, 4, 4));
    // The cases below need the whole frame to fit across the available width.
    ASSERT_GE(room.width(), frame.width());

    struct Case {
        const char* what;
        QPoint at, expected;
    };
    const int w = desktop.width(), h = desktop.height();
    // QRect's right() and bottom() are the last pixel inside, so adding 1 gives the first pixel
    // outside.
    const int right = room.right() + 1, bottom = room.bottom() + 1;
    for (const Case& c : {
             // Positions past the desktop's size land back at 50 on that axis. Positions past the
             // left or top edge are pulled to the available edge, and positions already inside
             // stay where they are.
             Case{"on a missing monitor to the right", {w + 500, 100}, {50, 100}},
             Case{"on a missing monitor below", {100, h + 300}, {100, 50}},
             Case{"beyond both", {w + 1, h + 1}, {50, 50}},
             Case{"well inside stays", {120, 140}, {120, 140}},
             Case{"the top-left corner stays", room.topLeft(), room.topLeft()},
             Case{"past the left edge", {-200, 30}, {room.left(), 30}},
             Case{"title bar above the screen", {100, -20}, {100, room.top()}},
             Case{"past both", {-5000, -5000}, room.topLeft()},
         }) {
        form.move(c.at);
        // KeepFormOnDesktop moves the form in place, and the new position is read back through
        // pos().
        KeepFormOnDesktop(screen, &form);
        EXPECT_EQ(c.expected, form.pos()) << c.what;
    }
    // Hanging over the right and bottom edges: the frame's far edges come just inside.
    form.move(w - 10, h - 10);
    KeepFormOnDesktop(screen, &form);
    EXPECT_LE(form.x() + frame.width(), right);
    // The bottom check allows 20 pixels for a title bar rather than the 8 of the estimate above.
    EXPECT_LE(form.y() + form.height() + 20, bottom);  // a title bar's room is kept
    // The form is brought just inside, no more than 40 pixels farther left than flush with the
    // right edge.
    EXPECT_GT(form.x(), right - frame.width() - 40);
    // After the call, ScreenSize holds the virtual desktop's width and height.
    EXPECT_EQ(w, ScreenSize.width);
    EXPECT_EQ(h, ScreenSize.height);
}
