#include <gtest/gtest.h>

#include "GuiTestSupport.h"

#include <algorithm>

#include "platform/Sound.h"

QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "rt61_gui_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down among the other statics at exit would crash.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

GuiTest::GuiTest() {
    platform::SetToneRecorder([this](unsigned f, unsigned d) { tones.push_back({f, d}); });
}

GuiTest::~GuiTest() {
    model.reset();
    platform::SetToneRecorder({});
}

progrt61class& GuiTest::Model() {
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
    ASSERT_NE(w, nullptr) << name;
    QTest::mouseClick(w, Qt::LeftButton);
}

int GuiTest::Alarms() const {
    // The alarm is buzz, pause, buzz; a buzz starts with 100 Hz for 50 ms.
    const auto n = std::count(tones.begin(), tones.end(), std::pair<unsigned, unsigned>{100, 50});
    return static_cast<int>(n / 2);
}

int GuiTest::TwoTones() const {
    return static_cast<int>(std::count(tones.begin(), tones.end(), std::pair<unsigned, unsigned>{800, 50}));
}
