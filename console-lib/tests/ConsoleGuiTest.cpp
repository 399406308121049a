/*
 * Qt tests of the card window set and of the termination close policy. CardWindowSet must free
 * windows that are replaced, cleared or closed, a closed one only after its close has finished.
 * TerminationClose must close the main window at once when no dialog is open. When a dialog is
 * open, or start-up has not yet reached the main loop, it must instead answer the dialog as
 * cancelled and close only once the code that opened it has returned to the loop.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "inhouse/ProgramShell.h"
#include "inhouse/QtDialogsService.h"

#include "console/CardWindowSet.h"

namespace {

using inhouse::DialogButtons;
using inhouse::DialogIcon;
using inhouse::DialogResult;
using inhouse::Dialogs;
using inhouse::QtDialogsService;
using inhouse::ScopedDialogsService;
using inhouse::TerminationClose;

// Counts its close events through an optional pointer and always accepts them.
class Window : public QWidget {
public:
    explicit Window(int* closes = nullptr) : closes_(closes) { setObjectName("Window"); }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (closes_) ++*closes_;
        event->accept();
    }

private:
    int* closes_;
};

// Runs pending deleteLater deletions without starting an event loop.
void DeliverDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(CardWindowSet, AClosedWindowLeavesItsSlotAtOnceAndIsFreedAfterItsClose) {
    console::CardWindowSet<Window> set;
    int closes = 0;
    QPointer<Window> first = set.Put(1, std::make_unique<Window>(&closes));
    first->show();
    EXPECT_EQ(set[1], first.data());
    // Indices outside the set's slots, negative ones included, give nullptr rather than failing.
    EXPECT_EQ(set[0], nullptr);
    EXPECT_EQ(set[4], nullptr);
    EXPECT_EQ(set[-1], nullptr);

    first->close();
    EXPECT_EQ(closes, 1);  // the window's own close still ran
    EXPECT_EQ(set[1], nullptr);
    // QPointer becomes null when the object is destroyed, so this tells a deferred delete apart
    // from one inside closeEvent.
    ASSERT_FALSE(first.isNull());  // not freed inside its close
    DeliverDeferredDeletes();
    EXPECT_TRUE(first.isNull());

    int visits = 0;
    set.ForEach([&](int, Window&) { ++visits; });
    EXPECT_EQ(visits, 0);
}

TEST(CardWindowSet, PutOverAWindowAndClearFreeThem) {
    QPointer<Window> a, b, c;
    {
        console::CardWindowSet<Window> set;
        a = set.Put(0, std::make_unique<Window>());
        b = set.Put(0, std::make_unique<Window>());
        // Putting into an occupied slot frees the window that was there.
        EXPECT_TRUE(a.isNull());
        EXPECT_EQ(set[0], b.data());
        set.Clear();
        EXPECT_TRUE(b.isNull());
        c = set.Put(3, std::make_unique<Window>());
        std::vector<int> cards;
        set.ForEach([&](int card, Window& w) {
            cards.push_back(card);
            EXPECT_EQ(&w, c.data());
        });
        EXPECT_EQ(cards, std::vector<int>{3});
    }
    EXPECT_TRUE(c.isNull());  // freed with the set
}

TEST(TerminationClose, ARequestOutsideDialogsClosesTheMainWindowAtOnce) {
    int closes = 0;
    Window main(&closes);
    main.show();
    TerminationClose policy(&main);
    EXPECT_FALSE(policy.Requested());
    policy.Request();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(policy.Requested());
    EXPECT_FALSE(policy.Waiting());
    EXPECT_FALSE(main.isVisible());
}

// The main loop, run until the window has closed (or a few seconds have passed).
void RunMainLoopUntilClosed(const int& closes) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (closes > 0) loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
}

// cancelled is what open must return when the termination request answers its dialog.
struct DialogCase {
    const char* kind;
    // Opens the dialog; returns what the code that opened it would go on with.
    std::function<std::string()> open;
    std::string cancelled;
};

class SignalDuringDialog : public ::testing::TestWithParam<DialogCase> {};

TEST_P(SignalDuringDialog, AnswersItAsCancelAndClosesTheWindowOnlyOnceTheHandlerHasReturned) {

    QtDialogsService service;
    ScopedDialogsService scoped(service);
    int closes = 0;
    Window main(&closes);
    main.show();
    TerminationClose policy(&main);
    std::optional<std::string> answer;
    int closesWhenAnswered = -1;
    bool handlerDone = false;
    int closesAtHandlerEnd = -1;
    // A click handler of the main loop that opens the dialog and goes on with the answer.
    QTimer::singleShot(0, &main, [&] {
        QTimer::singleShot(100, [&policy] { policy.Request(); });
        answer = GetParam().open();
        closesWhenAnswered = closes;
        // More work after the answer, with events handled in between.
        QEventLoop more;
        QTimer::singleShot(100, &more, &QEventLoop::quit);
        more.exec();
        closesAtHandlerEnd = closes;
        handlerDone = true;
    });
    RunMainLoopUntilClosed(closes);
    ASSERT_TRUE(answer) << "the dialog's loop never returned";
    EXPECT_EQ(*answer, GetParam().cancelled);
    // There must be no close while the dialog is answered or during the further 100 ms of work,
    // and exactly one once the handler has returned.
    EXPECT_EQ(closesWhenAnswered, 0);
    EXPECT_TRUE(handlerDone);
    EXPECT_EQ(closesAtHandlerEnd, 0);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(policy.Requested());
    EXPECT_FALSE(policy.Waiting());
}

// Turns results into text so every case compares strings; "?" appears only if a value outside the
// four cases arrives.
std::string Answer(DialogResult r) {
    switch (r) {
    case DialogResult::Ok: return "Ok";
    case DialogResult::Yes: return "Yes";
    case DialogResult::No: return "No";
    case DialogResult::Cancel: return "Cancel";
    }
    return "?";
}

// A cancelled input box returns its initial text and a cancelled save dialog returns false. Each
// case is named by its kind.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SignalDuringDialog,
    ::testing::Values(
        DialogCase{
            "YesNoBox",
            [] { return Answer(Dialogs().Message("Replace?", "Box", DialogButtons::YesNo, DialogIcon::Question)); },
            "No"},
        DialogCase{
            "YesNoCancelBox",
            [] { return Answer(Dialogs().Message("Keep?", "Box", DialogButtons::YesNoCancel, DialogIcon::Question)); },
            "Cancel"},
        DialogCase{"OkBox",
                   [] { return Answer(Dialogs().Message("Read only", "Box", DialogButtons::Ok, DialogIcon::Warning)); },
                   "Ok"},
        DialogCase{"InputBox", [] { return Dialogs().Input("Input Range 10 - 20", "Enter", "15"); }, "15"},
        DialogCase{
            "SaveFileDialog",
            [] {
                std::string path = "unchanged";
                const bool chosen = Dialogs().SaveFile({"Save File", "/tmp", "Cfg (*.cfg)|*.cfg", "cfg", "a"}, path);
                return chosen ? path : "not chosen";
            },
            "not chosen"}),
    [](const auto& testInfo) { return std::string(testInfo.param.kind); });

TEST(TerminationClose, ASignalDuringAStartUpBoxClosesTheWindowOnceTheMainLoopRuns) {

    QtDialogsService service;
    ScopedDialogsService scoped(service);
    int closes = 0;
    Window main(&closes);
    TerminationClose policy(&main);
    // Start-up: the box comes before the main loop runs.
    QTimer::singleShot(100, [&policy] { policy.Request(); });
    const DialogResult r = Dialogs().Message("DLL FAILED TO LOAD", "FATAL ERROR", DialogButtons::Ok, DialogIcon::Error);
    EXPECT_EQ(r, DialogResult::Ok);
    EXPECT_EQ(closes, 0) << "closed while start-up was still running";
    EXPECT_TRUE(policy.Waiting());
    // The window is shown only now, as start-up would do, and the waiting close happens once the
    // main loop runs.
    main.show();
    RunMainLoopUntilClosed(closes);
    EXPECT_EQ(closes, 1);
}

}  // namespace
