// Rt60P on its simulator: every card window opened and closed fifty times with each tab
// shown, live/simulated data switched by Ctrl+Z, a setup saved and recalled, then
// SIGTERM.  A window's link-analysis refresh is counted through its panelRefreshed
// signal: none may come once the window is marked closed.  Its freeing drops the
// connection, so a refresh after the free can only show as a use after free, which the
// sanitizer build reports in the child's stderr.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <QKeyEvent>
#include <cstdio>
#include <filesystem>

#include "LifetimeTestSupport.h"
#include "inhouse/DialogsService.h"
#include "inhouse/ScriptedDialogs.h"
#include "rt63/Rt63SetupFiles.h"
#include "rt63/TRt63AppMainForm.h"
#include "rt63/TRt63MmiForm.h"
#include <QTimer>

#include "inhouse/ProgramShell.h"
#include "rt63/progrt63class.h"

using namespace rt63;

namespace {

using inhouse::InstallMessageBoxSink;
using inhouse::ScopedDialogsService;
using inhouse::ScriptedDialogs;
using inhouse::TerminationClose;

namespace fs = std::filesystem;
using lifetime::Pump;

constexpr int kRounds = 50;
constexpr int kCards = 4;

void Trigger(QWidget* form, const char* action) {
    QAction* a = form->findChild<QAction*>(action);
    LIFETIME_CHECK(a != nullptr, std::string("no action ") + action);
    a->trigger();
}

// Ctrl+Z, then the 5 Hz timer carries out the switch.
void ToggleBySimulateKey(TRt63AppMainForm& form) {
    const bool before = form.Model()->Simulate();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QString(QChar(26)));
    QCoreApplication::sendEvent(&form, &press);
    for (int i = 0; i < 200 && form.Model()->Simulate() == before; ++i) Pump(20);
    LIFETIME_CHECK(form.Model()->Simulate() != before, "Ctrl+Z did not switch live/simulated data");
}

void DriveConsole(const fs::path& folder) {
    ScriptedDialogs dialogs;
    ScopedDialogsService scope(dialogs);
    InstallMessageBoxSink();
    TRt63AppMainForm form;
    TerminationClose termination(&form);
    form.show();
    Pump(50);
    LIFETIME_CHECK(form.Model() && form.Model()->CardCount() == kCards, "simulator cards");
    LIFETIME_CHECK(form.SimulateToggleAllowed(), "live/simulated switch not allowed with cards present");

    int refreshes = 0;
    int refreshesWhileClosed = 0;
    const std::string setup = (folder / (std::string("LIFE.") + rt63::kSetupExtension)).string();
    for (int round = 0; round < kRounds; ++round) {
        for (int card = 0; card < kCards; ++card) {
            Trigger(&form, ("Card" + std::to_string(card + 1) + "Setup").c_str());
            TRt63MmiForm* window = form.CardWindow(card);
            LIFETIME_CHECK(window && !window->Closed() && window->isVisible(), "card window did not open");
            QObject::connect(window, &TRt63MmiForm::panelRefreshed, window,
                             [window, &refreshes, &refreshesWhileClosed] {
                                 ++refreshes;
                                 if (window->Closed()) ++refreshesWhileClosed;
                             });
            lifetime::VisitEveryPage(window->PageControl());
            // Some windows stay on the link-analysis tab across polls, some close at once.
            if ((round + card) % 3 == 0) {
                window->PageControl()->setCurrentIndex(window->PageControl()->count() - 1);
                Pump(300);
                // On a loaded machine the first polls may be late; the check below needs one.
                for (int i = 0; i < 30 && refreshes == 0; ++i) Pump(100);
            }
            window->close();
            LIFETIME_CHECK(form.CardWindow(card) == nullptr, "closed window still in its slot");
        }
        Pump(round % 10 == 9 ? 450 : 20);
        if (round % 10 == 4) ToggleBySimulateKey(form);
        if (round == kRounds / 2) {
            dialogs.QueueFile(setup);
            Trigger(&form, "SaveAs1");
            LIFETIME_CHECK(fs::exists(setup), "setup not saved");
        }
    }
    Pump(450);
    for (int card = 0; card < kCards; ++card)
        LIFETIME_CHECK(form.CardWindow(card) == nullptr, "closed window not freed");
    std::fprintf(stderr, "link-analysis refreshes seen: %d\n", refreshes);
    LIFETIME_CHECK(refreshes > 0, "no link-analysis refresh seen: the count below proves nothing");
    LIFETIME_CHECK(refreshesWhileClosed == 0, "a closed card window was refreshed");

    // Switch and recall with windows open: both reopen or repaint the open ones.
    Trigger(&form, "Card2Setup");
    Trigger(&form, "Card4Setup");
    ToggleBySimulateKey(form);
    dialogs.QueueFile(setup);
    Trigger(&form, "Recall1");
    LIFETIME_CHECK(form.SetupFileName() == setup, "setup not recalled");
    Trigger(&form, "Save1");
    LIFETIME_CHECK(form.CardWindow(1) && !form.CardWindow(1)->Closed(), "card 2 window not open after the recall");
    form.CardWindow(1)->close();  // closed, perhaps not yet freed when the signal arrives
    Pump(100);

    // What the program shell does with a termination signal (tested with the programs).
    QTimer::singleShot(0, &form, [&termination] { termination.Request(); });
    QTimer::singleShot(0, &form, [&form] {
        if (!form.isVisible()) QCoreApplication::quit();
    });
    QApplication::exec();
    LIFETIME_CHECK(!form.isVisible(), "SIGTERM did not close the console");
}

TEST(Rt63Lifetime, CardWindowsOpenedAndClosedFiftyTimesWithSwitchesThenSigterm) {
    ASSERT_TRUE(fs::exists(fs::path(SUITE_BIN_DIR) / "RT63DLL.so")) << "simulator not built";
    lifetime::ExpectCleanEnd(lifetime::RunConsole(
        {"RT63DLL.so", "RT63SIM.INI", "[Simulator]\r\nCards=4\r\n", "Rt60PApp.Log", 240, DriveConsole}));
}

}  // namespace
