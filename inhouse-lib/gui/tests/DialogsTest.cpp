/*
 * Exercises the dialog layer that the program's message, input and file boxes pass through.
 * ScriptedDialogs answers each call from queued answers, or from a fixed default once the queue is
 * empty, and records every call so a test can check its caption, text and default.
 * ScopedDialogsService makes one of them the process-wide Dialogs() for a block. Library message
 * boxes reach that service only after InstallMessageBoxSink, and a box raised on a worker thread
 * is shown once the GUI thread processes events. Dialogs() and the sink are shared by all tests,
 * so any test that sets them clears them before it ends.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "ToneLog.h"
#include "inhouse/DialogsService.h"
#include "inhouse/QelBorFilesUnitQt.h"
#include "inhouse/QelBorGenUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/QtDialogsService.h"
#include "inhouse/ScriptedDialogs.h"
#include "testsupport/Files.h"

namespace {

using inhouse::BoxIcon;
using inhouse::SetMessageBoxSink;
using inhouse::ShowMessageBox;

using inhouse::DialogButtons;
using inhouse::DialogCall;
using inhouse::DialogIcon;
using inhouse::DialogResult;
using inhouse::Dialogs;
using inhouse::DialogsService;
using inhouse::FileDialogRequest;
using inhouse::InputBox;
using inhouse::InstallMessageBoxSink;
using inhouse::InstallProgramDialogs;
using inhouse::QtDialogsService;
using inhouse::QtFilterFromPairs;
using inhouse::ScopedDialogsService;
using inhouse::ScriptedDialogs;
using inhouse::SetDialogsService;
using inhouse::ToneLog;

}  // namespace

using Kind = DialogCall::Kind;

// Answers are used in queue order, whatever their kind: the Yes goes to the message, "40" to the
// first input, the cancel makes the second input return its default "10", and the file path fills
// the open request.
TEST(ScriptedDialogs, AnswersFromQueuesAndRecordsEveryCall) {
    ScriptedDialogs d;
    d.QueueButton(DialogResult::Yes);
    d.QueueInput("40");
    d.QueueInputCancel();
    d.QueueFile("/data/Mixed Case.RT61");

    EXPECT_EQ(DialogResult::Yes, d.Message("Overwrite?", "WARNING", DialogButtons::YesNo, DialogIcon::Warning));
    EXPECT_EQ("40", d.Input("Input Range 1 - 32", "Bit Rate", "10"));
    EXPECT_EQ("10", d.Input("Input Range 1 - 32", "Bit Rate", "10"));
    std::string path = "unchanged";
    EXPECT_TRUE(d.OpenFile({"Open File", "/data", "File Type (*.RT61)|*.RT61", "RT61", "setup"}, path));
    EXPECT_EQ("/data/Mixed Case.RT61", path);
    EXPECT_EQ(0u, d.PendingAnswers());

    // The cancelled input is the third record and is not checked here; each record keeps its
    // answer as text, such as "Yes".
    ASSERT_EQ(4u, d.Calls().size());
    EXPECT_EQ(Kind::Message, d.Calls()[0].kind);
    EXPECT_EQ("WARNING", d.Calls()[0].caption);
    EXPECT_EQ("Overwrite?", d.Calls()[0].text);
    EXPECT_EQ("Yes", d.Calls()[0].answer);
    EXPECT_EQ(Kind::Input, d.Calls()[1].kind);
    EXPECT_EQ("Bit Rate", d.Calls()[1].text);
    EXPECT_EQ("10", d.Calls()[1].defaultText);
    EXPECT_EQ(Kind::OpenFile, d.Calls()[3].kind);
    EXPECT_EQ("Open File", d.Calls()[3].caption);
}

// With nothing queued, an Ok box answers Ok, a Yes/No box No and a Yes/No/Cancel box Cancel, input
// returns its default, and both file boxes return false and leave the path as it was; unanswered
// calls are still recorded, six here.
TEST(ScriptedDialogs, UnscriptedCallsGetTheSafeDefault) {
    ScriptedDialogs d;
    EXPECT_EQ(DialogResult::Ok, d.Message("t", "INFO", DialogButtons::Ok, DialogIcon::Information));
    EXPECT_EQ(DialogResult::No, d.Message("t", "c", DialogButtons::YesNo, DialogIcon::Question));
    EXPECT_EQ(DialogResult::Cancel, d.Message("t", "c", DialogButtons::YesNoCancel, DialogIcon::Question));
    EXPECT_EQ("default", d.Input("c", "p", "default"));
    std::string path = "unchanged";
    EXPECT_FALSE(d.SaveFile({}, path));
    EXPECT_FALSE(d.OpenFile({}, path));
    EXPECT_EQ("unchanged", path);
    EXPECT_EQ(6u, d.Calls().size());
}

// Before any service is set, Dialogs() already answers an Ok box with Ok, and that call is not in
// the record of the ScriptedDialogs made afterwards.
TEST(DialogsService, BuiltInStandInIsCurrentUntilOneIsSet) {
    EXPECT_EQ(DialogResult::Ok, Dialogs().Message("x", "y", DialogButtons::Ok, DialogIcon::None));
    ScriptedDialogs d;
    {
        ScopedDialogsService scope(d);
        EXPECT_EQ(&d, &Dialogs());
        EXPECT_EQ("keep", InputBox("c", "p", "keep"));
    }
    // Leaving the scope puts the previous service back; only the InputBox call, which goes through
    // Dialogs(), reached d.
    EXPECT_NE(&d, &Dialogs());
    EXPECT_EQ(1u, d.Calls().size());
}

TEST(DialogsService, LibraryBoxesGoThroughTheService) {
    ScriptedDialogs d;
    ScopedDialogsService scope(d);
    ToneLog tones;
    // Without the sink the library boxes below would not reach d; it is cleared again before the
    // test ends so it does not outlive this test.
    InstallMessageBoxSink();

    // The third argument decides whether a box is shown, so the false call records nothing and two
    // calls are expected.
    LogErrorMessage("Could Not Find Logpane", 1, true);
    LogErrorMessage("no box wanted", 1, false);
    LogInfoLine("PCI scan done", 0, true);  // shows its box with or without a log
    SetMessageBoxSink(nullptr);

    ASSERT_EQ(2u, d.Calls().size());
    EXPECT_EQ("ERROR", d.Calls()[0].caption);
    EXPECT_EQ(DialogIcon::Error, d.Calls()[0].icon);
    EXPECT_EQ("Could Not Find Logpane", d.Calls()[0].text);
    EXPECT_EQ("INFO", d.Calls()[1].caption);
    EXPECT_EQ(DialogIcon::Information, d.Calls()[1].icon);
    EXPECT_FALSE(tones.tones.empty());  // the alarm sounded, recorded instead of played
}

TEST(DialogsService, AutomatedRunsAnswerByThemselvesAndWriteTheBoxDown) {
    testsupport::TempFolder folder("auto-dialogs");
    const std::string logPath = (folder / "dialogs.txt").string();
    // The variables are set only around InstallProgramDialogs and unset straight after, so
    // automatic answering and the log file are fixed when the dialogs are installed.
    setenv("SUITE_AUTO_DIALOGS", "1", 1);
    setenv("SUITE_DIALOG_LOG", logPath.c_str(), 1);
    InstallProgramDialogs();
    unsetenv("SUITE_AUTO_DIALOGS");
    unsetenv("SUITE_DIALOG_LOG");

    // Each automatic answer is written as "[caption] text -> OK" and a newline, whether the box
    // came through Dialogs() or through ShowMessageBox and the sink.
    EXPECT_EQ(DialogResult::Ok, Dialogs().Message("ALREADY HAVE THE PROGRAM RUNNING.  KILL IT FIRST!", "RUN FAIL",
                                                  DialogButtons::Ok, DialogIcon::Error));
    ShowMessageBox("from the library", "INFO", BoxIcon::Information);
    // Both are cleared so later tests do not keep answering by themselves or writing into this
    // test's folder.
    SetDialogsService(nullptr);
    SetMessageBoxSink(nullptr);

    const std::string all = testsupport::ReadFile(logPath);
    EXPECT_NE(std::string::npos, all.find("[RUN FAIL] ALREADY HAVE THE PROGRAM RUNNING.  KILL IT FIRST! -> OK\n"))
        << all;
    EXPECT_NE(std::string::npos, all.find("[INFO] from the library -> OK")) << all;
}

TEST(FileDialogs, RequestFollowsTheExtensionAndSuggestedNameAndPathIsKeptAsChosen) {
    ScriptedDialogs d;
    ScopedDialogsService scope(d);
    // The extension may be given bare, with a dot or as a pattern; each form yields the same
    // filter and the bare default extension.
    for (const char* ext : {"cfg", ".cfg", "*.cfg"}) {
        d.QueueFile("/home/op/Setups/MySetup.cfg");
        std::string chosen;
        ASSERT_TRUE(OpenFileDialog(nullptr, "/home/op", ext, chosen, "/old/place/setup.cfg")) << ext;
        EXPECT_EQ("/home/op/Setups/MySetup.cfg", chosen) << ext;  // not upper-cased
        const FileDialogRequest& r = d.Calls().back().file;
        EXPECT_EQ("Open File", r.title);
        EXPECT_EQ("/home/op", r.initialDirectory);
        EXPECT_EQ("File Type (*.cfg)|*.cfg", r.filter) << ext;
        EXPECT_EQ("cfg", r.defaultExtension);
        // The preset name is the suggested path's file name without folder or extension:
        // "/old/place/setup.cfg" gives "setup".
        EXPECT_EQ("setup", r.presetName);
    }
    // A cancelled save returns false and leaves the caller's string untouched; the preset comes
    // from "RT61CFG.CFG" as "RT61CFG".
    d.QueueFileCancel();
    std::string kept = "RT61CFG.CFG";
    EXPECT_FALSE(SaveFileDialog(nullptr, "/x", "RT61", kept, "RT61CFG.CFG"));
    EXPECT_EQ("RT61CFG.CFG", kept);
    EXPECT_EQ("Save File", d.Calls().back().caption);
    EXPECT_EQ("RT61CFG", d.Calls().back().file.presetName);
}

TEST(QtDialogs, FilterPairsBecomeQtFilters) {
    // Input is description|pattern pairs; a description that already holds its pattern in
    // parentheses stays as it is, otherwise " (pattern)" is added, and pairs are joined by ";;".
    EXPECT_EQ("File Type (*.cfg)", QtFilterFromPairs("File Type (*.cfg)|*.cfg"));
    EXPECT_EQ("Setups (*.RT61);;All (*)", QtFilterFromPairs("Setups|*.RT61|All|*"));
    EXPECT_EQ("", QtFilterFromPairs(""));
}

namespace {

// Answers the next modal dialog from the event loop, so the test never blocks on it.
void AnswerNextModal(std::function<bool(QWidget*)> answer) {
    // The timer has no parent and polls every 5 ms, firing while the modal box runs its own event
    // loop; at the first modal widget it stops and deletes itself before answering, so it answers
    // exactly one box, and the bool the callback returns is not used.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            answer(modal);
        }
    });
    poll->start();
}

}  // namespace

TEST(QtDialogs, InputBoxGivesTheTextOrTheDefaultOnCancel) {
    QtDialogsService qt;
    AnswerNextModal([](QWidget* w) {
        auto* box = qobject_cast<QInputDialog*>(w);
        if (!box) {
            ADD_FAILURE() << "not an input box";
            // close() returns bool, which gives every path of this lambda the same return type.
            return w->close();
        }
        EXPECT_EQ("Input Range 1 - 32", box->windowTitle());
        EXPECT_EQ("10", box->textValue());
        box->setTextValue("17");
        box->accept();
        return true;
    });
    EXPECT_EQ("17", qt.Input("Input Range 1 - 32", "Bit Rate", "10"));

    // Closing the input box counts as Cancel, so Input returns the default "10".
    AnswerNextModal([](QWidget* w) { return w->close(); });
    EXPECT_EQ("10", qt.Input("Input Range 1 - 32", "Bit Rate", "10"));

    AnswerNextModal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) {
            ADD_FAILURE() << "not a message box";
            return w->close();
        }
        // Clicking No on a Yes/No/Cancel box makes Message return DialogResult::No.
        box->button(QMessageBox::No)->click();
        return true;
    });
    EXPECT_EQ(DialogResult::No, qt.Message("Save?", "Q", DialogButtons::YesNoCancel, DialogIcon::Question));
}

TEST(DialogsService, AWorkerThreadsBoxIsShownOnTheGuiThread) {
    ScriptedDialogs d;
    ScopedDialogsService scope(d);
    InstallMessageBoxSink();
    // The worker is joined before the check, so its box has been handed over, yet it is shown only
    // when the main thread processes events.
    std::thread worker([] { ShowMessageBox("from a worker", "INFO", BoxIcon::Information); });
    worker.join();
    EXPECT_TRUE(d.Calls().empty());  // not shown on the worker
    QCoreApplication::processEvents();
    SetMessageBoxSink(nullptr);
    ASSERT_EQ(1u, d.Calls().size());
    EXPECT_EQ("from a worker", d.Calls()[0].text);
}
