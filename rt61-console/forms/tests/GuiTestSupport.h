#pragma once
// GUI tests of the console: one QApplication, a fresh start-up folder with the
// recording library stand-in, scripted dialogs and recorded tones.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <memory>
#include <utility>
#include <vector>

#include "Rt61TestSupport.h"
#include "inhouse/ScriptedDialogs.h"
#include "rt61/Rt61ConsoleFlags.h"
#include "rt61/progrt61class.h"

QApplication& TestApplication();

class GuiTest : public ::testing::Test {
protected:
    GuiTest();
    ~GuiTest() override;

    // A card model on the stand-in (configure `fake` first).
    progrt61class& Model();
    QString Text(QWidget* root, const char* name);
    bool Shown(QWidget* root, const char* name);  // visible within its window
    void Click(QWidget* root, const char* name);
    int Alarms() const;  // alarm sounds played (each is two buzzes)
    int TwoTones() const;

    struct AppFirst {
        AppFirst() { TestApplication(); }
    } appFirst;
    rt61test::StartupFolder folder;
    std::string libraryPath = folder.InstallFake();
    rt61test::FakeLibrary fake{libraryPath};
    inhouse::ScriptedDialogs dialogs;
    inhouse::ScopedDialogsService dialogScope{dialogs};
    std::vector<std::pair<unsigned, unsigned>> tones;
    std::unique_ptr<progrt61class> model;
    rt61::ConsoleFlags flags;  // the console's, for panels built on their own
};
