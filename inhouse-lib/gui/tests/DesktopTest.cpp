// The desktop-facing helpers: readable menus and indicators, the display check, the
// program's identity, the prompt's width.
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "inhouse/DesktopSession.h"
#include "inhouse/QtDialogsService.h"
#include "inhouse/Readability.h"
#include "inhouse/WindowsColor.h"

namespace {

using inhouse::ColorFromWindows;
using inhouse::ContrastRatio;
using inhouse::GraphicalDisplayAvailable;
using inhouse::KeepControlsReadable;
using inhouse::NoDisplayMessage;
using inhouse::QtDialogsService;
using inhouse::ReadabilityProblems;
using inhouse::SetDesktopIdentity;
using inhouse::WidthForTitle;

// The panels' dark blue, turned from its Windows colour value into a QColor; every readability
// check in this file measures against it.
const QColor kNavy = ColorFromWindows(6697729);

// The best contrast any pixel of `area` has against `background`.
double BestContrast(const QImage& image, const QRect& area, const QColor& background) {
    // Starting at 1, the lowest ratio two colours can have, an area holding only background pixels
    // yields 1. Taking the maximum means a single well-contrasted pixel, such as one glyph stroke,
    // is enough to count as readable.
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, ContrastRatio(image.pixelColor(x, y), background));
    return best;
}

// A dark form as the consoles make it: navy behind the menu bar and the panel.
struct DarkForm {
    // Qt parenting gives the form ownership of the bar and the box, so the raw pointers are freed
    // when the form goes and need no delete.
    QWidget form;
    QMenuBar* bar;
    QCheckBox* box;
    DarkForm() {
        QPalette p = form.palette();
        p.setColor(QPalette::Window, kNavy);
        form.setPalette(p);
        form.setAutoFillBackground(true);
        bar = new QMenuBar(&form);
        bar->setObjectName("MainMenu");
        bar->addMenu("File")->setObjectName("File1");
        bar->addMenu("Setup")->setObjectName("Setup1");
        bar->setGeometry(0, 0, 200, 24);
        box = new QCheckBox("Disable PCM Outputs", &form);
        box->setObjectName("CheckBoxPcmOff");
        // The style sheet fixes white text on navy at 10 pixels. The readability test later checks
        // that KeepControlsReadable leaves all three as they are.
        box->setStyleSheet(QString("QCheckBox { color: %1; background-color: %2; font-size: 10px; }")
                               .arg(QColor(Qt::white).name(), kNavy.name()));
        box->setGeometry(0, 30, 200, 24);
        form.resize(200, 60);
    }
    double MenuTextContrast() {
        const QImage image = bar->grab().toImage();
        // The background is sampled two pixels in from the right edge at mid-height, past the two
        // short menu titles in a 200-pixel bar. The contrast found is then that of the titles
        // against the bar itself.
        const QColor background = image.pixelColor(image.width() - 2, image.height() / 2);
        return BestContrast(image, image.rect(), background);
    }
    double IndicatorContrast() {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QImage image = box->grab().toImage();
        // The indicator's rectangle is shrunk by a pixel on each side, so only pixels inside it
        // are measured and the checkbox's surroundings are left out.
        return BestContrast(image, indicator.adjusted(1, 1, -1, -1), kNavy);
    }
};

class ScopedEnv {
public:
    // Saves the variable's value at construction; the destructor puts it back, or unsets it if it
    // had none.
    explicit ScopedEnv(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A null value unsets the variable, while an empty string sets it empty. The display cases
    // rely on this difference.
    void Set(const char* value) { value ? setenv(name_, value, 1) : unsetenv(name_); }

private:
    const char* name_;
    // Left empty when the variable was unset, so an unset variable and one set to an empty string
    // are restored differently.
    std::optional<std::string> old_;
};

}  // namespace

TEST(Readability, MenusAndUntickedBoxesOnADarkFormBecomeReadable) {
    DarkForm dark;
    dark.form.show();
    // The faults as the forms have them: dark menu titles and an invisible unticked box.
    ASSERT_LT(dark.MenuTextContrast(), 4.5);
    // These assertions first show the fault is present. A passing check afterwards then proves
    // KeepControlsReadable changed something. The thresholds are 4.5:1 for text and 3:1 for the
    // indicator.
    ASSERT_LT(dark.IndicatorContrast(), 1.5);

    KeepControlsReadable(&dark.form);
    EXPECT_GE(dark.MenuTextContrast(), 4.5);
    EXPECT_GE(dark.IndicatorContrast(), 3.0);
    // The caption keeps its colours and its font.
    EXPECT_EQ(QColor(Qt::white), dark.box->palette().color(QPalette::WindowText));
    EXPECT_EQ(kNavy, dark.box->palette().color(QPalette::Window));
    EXPECT_EQ(10, dark.box->font().pixelSize());
    // Behind the caption lies the panel, not the standard button face.
    const QImage shot = dark.box->grab().toImage();
    // This pixel lies right of the short caption, so it shows what is painted behind the text.
    EXPECT_EQ(kNavy, shot.pixelColor(shot.width() - 2, shot.height() / 2));
}

TEST(Readability, ProblemsNameTheWidgetsThatCannotBeRead) {
    QWidget form;
    form.resize(300, 200);
    auto* frame = new QFrame(&form);
    frame->setObjectName("Panel");
    frame->setFrameShape(QFrame::Panel);
    frame->setGeometry(0, 0, 300, 200);
    auto label = [&](const char* name, const QString& text, QRect at) {
        auto* l = new QLabel(text, frame);
        l->setObjectName(name);
        l->setGeometry(at);
        return l;
    };
    label("Fits", "Bit Rate", {10, 10, 120, 20});
    label("Value", "1.0000 MBps", {140, 10, 120, 20});
    // The untouched form must report nothing. Each case then adds labels, and only the labels it
    // added are deleted afterwards, so each case is judged alone.
    EXPECT_EQ(ReadabilityProblems(&form), std::vector<std::string>{});

    struct Case {
        const char* fault;
        std::function<void()> make;
        std::string expected;  // the start of the one problem reported
    };
    const Case cases[] = {
        {"cut text",
         [&] {
             // 40 pixels is far narrower than this text, so the label cuts it off.
             label("Cut", "AGC Thresh (V) and more", {10, 40, 40, 20});
         },
         "Cut: \"AGC"},
        {"covers the border",
         [&] {
             // At x 0 the label lies over the frame's panel border.
             label("Edge", "x", {0, 70, 20, 20});
         },
         "Edge covers the border of Panel"},
        {"cut by its parent",
         [&] {
             // The label spans x 290 to 319 but the frame is 300 wide, so its right part is
             // clipped.
             label("Out", "x", {290, 100, 30, 20});
         },
         "Out"},
        {"touching texts",
         [&] {
             // The right-aligned text ends at x 69 and the next label starts at x 70, leaving no
             // gap between the two texts.
             label("Left", "Eb/No", {10, 130, 60, 20})->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
             label("Right", "0.57", {70, 130, 60, 20});
         },
         "Left and Right touch"},
        {"low contrast",
         [&] {
             QLabel* l = label("Dim", "File", {10, 160, 60, 20});
             QPalette p = l->palette();
             p.setColor(QPalette::WindowText, QColor(0x40, 0x40, 0x40));
             p.setColor(QPalette::Window, ColorFromWindows(6697729));
             l->setPalette(p);
             l->setAutoFillBackground(true);
         },
         "Dim: text contrast"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const QList<QLabel*> before = frame->findChildren<QLabel*>();
        c.make();
        const std::vector<std::string> problems = ReadabilityProblems(&form);
        ASSERT_FALSE(problems.empty());
        bool found = false;
        // rfind with position 0 matches only at the start, making this a prefix test against each
        // reported problem.
        for (const std::string& p : problems) found = found || p.rfind(c.expected, 0) == 0;
        EXPECT_TRUE(found) << problems.front();
        for (QLabel* l : frame->findChildren<QLabel*>())
            if (!before.contains(l)) delete l;
    }
}

TEST(Readability, ContrastRatioFollowsTheStandardFormula) {
    EXPECT_NEAR(21.0, ContrastRatio(Qt::black, Qt::white), 1e-9);
    EXPECT_NEAR(1.0, ContrastRatio(kNavy, kNavy), 1e-9);
    EXPECT_NEAR(ContrastRatio(Qt::red, Qt::white), ContrastRatio(Qt::white, Qt::red), 1e-9);
    // With the relative-luminance formula, red against white is (1 + 0.05) / (0.2126 + 0.05),
    // about 4.0.
    EXPECT_NEAR(4.0, ContrastRatio(Qt::red, Qt::white), 0.01);
}

TEST(DesktopSession, TheDisplayCheckFollowsThePlatformAndTheServers) {
    // All three variables are restored when the test ends, whatever the cases set them to.
    ScopedEnv platform("QT_QPA_PLATFORM"), display("DISPLAY"), wayland("WAYLAND_DISPLAY");
    struct Case {
        const char *platform, *display, *wayland;
        bool available;
    };
    // The offscreen and minimal platforms draw without a server, so they count as available with
    // no display variables. The xcb cases and the unreachable servers do not.
    for (const Case& c : {Case{"offscreen", nullptr, nullptr, true}, Case{"minimal", nullptr, nullptr, true},
                          Case{nullptr, nullptr, nullptr, false}, Case{"xcb", nullptr, nullptr, false},
                          Case{nullptr, ":917", nullptr, false},  // names no server
                          Case{"wayland;xcb", ":917", "no-such-socket", false}, Case{"xcb", "", nullptr, false}}) {
        platform.Set(c.platform);
        display.Set(c.display);
        wayland.Set(c.wayland);
        EXPECT_EQ(c.available, GraphicalDisplayAvailable())
            << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-");
    }
    EXPECT_EQ("Rt61P: needs a graphical display (DISPLAY/WAYLAND_DISPLAY not set or not reachable)",
              NoDisplayMessage("Rt61P"));
}

TEST(DesktopSession, IdentityLinksTheDesktopEntryAndTheIcon) {
    // The desktop file name is the given name behind a fixed prefix. An icon is found for this
    // name.
    SetDesktopIdentity("Rt60P");
    EXPECT_EQ("org.telemetrysuite.Rt60P", QGuiApplication::desktopFileName());
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(32, 32).isNull());
    SetDesktopIdentity("Logpane");  // no icon built into this test: the link still set
    EXPECT_EQ("org.telemetrysuite.Logpane", QGuiApplication::desktopFileName());
    // Clears the icon set above so later tests start without one.
    QApplication::setWindowIcon(QIcon());
}

TEST(QtDialogs, TheNumberPromptShowsItsWholeTitle) {
    QtDialogsService qt;
    const QString title = "Input Range 10 - 20000000";
    int width = 0, needed = 0;
    // Input blocks in the dialog's own event loop, and this zero-delay timer runs inside that
    // loop. It records the width and rejects the dialog, which lets Input return.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            width = box->width();
            needed = WidthForTitle(title, box->font());
            box->reject();
        }
    });
    qt.Input(title.toStdString(), "Bit Rate", "1000");
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The width asked for must exceed the bold title's own advance, so the prompt leaves room
    // around the title text.
    EXPECT_GT(needed, QFontMetrics(bold).horizontalAdvance(title));
    EXPECT_GE(width, needed);
}
