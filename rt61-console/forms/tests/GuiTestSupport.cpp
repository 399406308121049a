/*
 * Supplies the GUI fixture's helpers. The constructor sends every played tone into the fixture's
 * tones list, and the destructor drops the model before clearing that recorder. The card model is
 * built on first use from the fixture's library path. The widget helpers look up a named child
 * under a root and record a test failure when it is missing.
 */
#include <gtest/gtest.h>

#include "GuiTestSupport.h"

#include <algorithm>

#include "platform/Sound.h"

// The run's one application, made by the shared GUI test main.
QApplication& TestApplication() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }

GuiTest::GuiTest() {
    platform::SetToneRecorder([this](unsigned f, unsigned d) { tones.push_back({f, d}); });
}

GuiTest::~GuiTest() {
    model.reset();
    platform::SetToneRecorder({});
}

progrt61class& GuiTest::Model() {
    // Built lazily, so a test can script the fake library before the model first opens it.
    if (!model) model = std::make_unique<progrt61class>(libraryPath);
    return *model;
}

QString GuiTest::Text(QWidget* root, const char* name) {
    auto* label = root->findChild<QLabel*>(name);
    EXPECT_NE(label, nullptr) << name;
    return label ? label->text() : QString();
}

bool GuiTest::Shown(QWidget* root, const char* name) {
    auto* w = root->findChild<QWidget*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w && w->isVisibleTo(root);
}

void GuiTest::Click(QWidget* root, const char* name) {
    auto* w = root->findChild<QWidget*>(name);
    // ASSERT returns from this void helper, so a missing widget is never clicked.
    ASSERT_NE(w, nullptr) << name;
    QTest::mouseClick(w, Qt::LeftButton);
}

int GuiTest::Alarms() const {
    // The alarm is buzz, pause, buzz; a buzz starts with 100 Hz for 50 ms.
    const auto n = std::count(tones.begin(), tones.end(), std::pair<unsigned, unsigned>{100, 50});
    // Four 100 Hz, 50 ms tones count as two alarms; an odd buzz left over is dropped by the
    // integer division.
    return static_cast<int>(n / 2);
}

int GuiTest::TwoTones() const {
    return static_cast<int>(std::count(tones.begin(), tones.end(), std::pair<unsigned, unsigned>{800, 50}));
}
