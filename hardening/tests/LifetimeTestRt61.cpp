// Rt61P on its simulator: every card window opened and closed fifty times with each page
// shown, a setup saved and recalled, then SIGTERM.  Closed windows are freed by the next
// refresh pass; a pass that touched a freed window would be a use after free, which the
// sanitizer build reports in the child's stderr.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <filesystem>

#include "LifetimeTestSupport.h"
#include "inhouse/DialogsService.h"
#include "inhouse/ScriptedDialogs.h"
#include "rt61/Rt61SetupFile.h"
#include "rt61/TRt61AppMainForm.h"
#include "rt61/TRt61MmiForm.h"
#include <QTimer>

#include "inhouse/ProgramShell.h"
#include "rt61/progrt61class.h"

using namespace rt61;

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

void DriveConsole(const fs::path& folder) {
    ScriptedDialogs dialogs;
    ScopedDialogsService scope(dialogs);
    InstallMessageBoxSink();
    TRt61AppMainForm form;
    TerminationClose termination(&form);
    form.show();
    Pump(50);
    LIFETIME_CHECK(form.ConsoleReady(), "console did not start");
    LIFETIME_CHECK(form.Model()->CardCount() == kCards, "simulator cards");

    const std::string setup = (folder / (std::string("LIFE.") + rt61::kSetupFileExtension)).string();
    for (int round = 0; round < kRounds; ++round) {
        for (int card = 0; card < kCards; ++card) {
            Trigger(&form, ("Card" + std::to_string(card + 1) + "Setup").c_str());
            TRt61MmiForm* window = form.CardWindow(card);
            LIFETIME_CHECK(window && !window->Closed() && window->isVisible(), "card window did not open");
            lifetime::VisitEveryPage(window->PageControl());
            // Some windows stay open across a refresh pass, some close at once.
            if ((round + card) % 3 == 0) Pump(120);
            window->close();
            LIFETIME_CHECK(form.CardWindow(card) == nullptr, "closed window still in its slot");
        }
        // The next passes free the closed windows.
        Pump(round % 10 == 9 ? 250 : 20);
        if (round == kRounds / 2) {
            dialogs.QueueFile(setup);
            Trigger(&form, "SaveAs1");
            LIFETIME_CHECK(fs::exists(setup), "setup not saved");
        }
    }
    Pump(250);
    for (int card = 0; card < kCards; ++card)
        LIFETIME_CHECK(form.CardWindow(card) == nullptr, "closed window not freed");

    // Recall with two windows open: the recall reopens or repaints them.
    Trigger(&form, "Card1Setup");
    Trigger(&form, "Card3Setup");
    dialogs.QueueFile(setup);
    Trigger(&form, "Recall1");
    LIFETIME_CHECK(form.SetupFileName() == setup, "setup not recalled");
    Trigger(&form, "Save1");
    LIFETIME_CHECK(form.CardWindow(2) && !form.CardWindow(2)->Closed(), "card 3 window not open after the recall");
    form.CardWindow(2)->close();  // closed but not yet freed when the signal arrives
    Pump(250);

    // What the program shell does with a termination signal (tested with the programs).
    QTimer::singleShot(0, &form, [&termination] { termination.Request(); });
    QTimer::singleShot(0, &form, [&form] {
        if (!form.isVisible()) QCoreApplication::quit();
    });
    QApplication::exec();
    LIFETIME_CHECK(!form.isVisible(), "SIGTERM did not close the console");
}

TEST(Rt61Lifetime, CardWindowsOpenedAndClosedFiftyTimesThenSigterm) {
    ASSERT_TRUE(fs::exists(fs::path(SUITE_BIN_DIR) / "RT61DLL.so")) << "simulator not built";
    lifetime::ExpectCleanEnd(lifetime::RunConsole(
        {"RT61DLL.so", "RT61SIM.INI", "[Simulator]\r\nCards=4\r\n", "Rt61App.Log", 240, DriveConsole}));
}

}  // namespace
