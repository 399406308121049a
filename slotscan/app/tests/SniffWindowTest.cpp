// The window offscreen: the deferred start, a sniff on the simulated bus read back from
// MemoSnif, the title clock, the log viewer menu, a driver that appears later.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "SimBusFixture.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/ScriptedDialogs.h"
#include "logpane/LogpaneWindow.h"
#include "pcidrv/PciDriver.h"
#include "pcidrv/PlxRegisterWindow.h"
#include "platform/SingleInstance.h"
#include "platform/Sound.h"
#include "slotscan/MainForm.h"
#include "slotscan/SniffReport.h"
#include "slotscan/SnifferHost.h"
#include "testsupport/Files.h"
#include "windriver/WinDriverAccess.h"
#include "windriver/WinDriverPciBus.h"

namespace fs = std::filesystem;

namespace {

using inhouse::DialogButtons;
using inhouse::DialogCall;
using inhouse::DialogResult;
using inhouse::ScopedDialogsService;
using inhouse::ScriptedDialogs;

using slotscan::kSimBusDeviceCount;
using slotscan::kSimBusEepromFirstLine;
using slotscan::kSimBusMalformedLogText;
using slotscan::kSimulatedBusLine;
using slotscan::WriteMalformedSimBus;
using slotscan::WriteSimBus;

using testsupport::ReadFile;

// Counts matches of `what` in `text`, overlaps included, because each search restarts one
// character after the previous match; for example, "aa" occurs twice in "aaa".
int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Children of this process running the named program.
int RunningChildren(const std::string& comm) {
    // Scans every /proc/<pid>/stat. The command name sits between the first '(' and the last ')',
    // and after it come the state letter and the parent pid.
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string pid = e.path().filename();
        // Skips /proc entries that are not process ids, such as "self" or "meminfo".
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string line = ReadFile(e.path() / "stat");
        // The last ')' is used because a program name may itself contain parentheses.
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        // close + 2 steps over ") " so the stream starts at the state letter.
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        // Counts only direct children of this process. Zombies ('Z') are excluded, so a viewer
        // that has exited but was not reaped does not count as running.
        if (ppid == ::getpid() && state != 'Z' && line.substr(open + 1, close - open - 1) == comm) ++n;
    }
    return n;
}

// Each test runs inside its own folder as the current directory, with tones captured and only the
// simulated bus visible. SetUp must run before any form exists, and TearDown destroys the form
// before undoing the hooks and the directory change.
class SniffWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved so TearDown can restore the working directory that the other suites expect.
        previousDir = fs::current_path();
        // A death test's child runs SetUp again in a new process: it takes the parent's folder.
        if (const char* parentDir = std::getenv("SNIFF_WINDOW_TEST_DIR")) {
            dir = parentDir;
        } else {
            // The folder is named after the test, so no two tests share a log or bus files.
            temp.emplace(std::string("sniff-window-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
            dir = temp->Path();
        }
        // The log that Log() reads and the bus files that WriteSimBus writes both live in this
        // folder.
        fs::current_path(dir);
        // Nothing is played: only the first argument of each tone is appended to `tones`, which
        // the chime and alarm checks compare against.
        platform::SetToneRecorder([this](unsigned f, unsigned) { tones.push_back(f); });
        // Only the simulated bus: the machine's own bus must not decide these results.
        windriver::UseWinDriverBus(dir.string(), (dir / "no-sysfs").string());
    }
    void TearDown() override {
        // The form goes first, so anything it does while being destroyed still sees the test's
        // folder and tone recorder.
        form.reset();
        // Removes any device factory a test installed, so the next test gets the default driver
        // path.
        windriver::SetWinDriverDeviceFactory(nullptr);
        platform::SetToneRecorder(nullptr);
        fs::current_path(previousDir);
    }
    // The form's start is deferred, so this waits up to 20 s for Started(). A failed ASSERT here
    // only leaves StartForm; the calling test keeps running.
    void StartForm() {
        form = std::make_unique<TMainForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([this] { return form->Started(); }, 20000));
    }
    // These helpers find widgets by object name and dereference the result, so a renamed widget or
    // action crashes the test rather than failing it.
    QString Memo() const { return form->findChild<QPlainTextEdit*>("MemoSnif")->toPlainText(); }
    void ClickSniff() { QTest::mouseClick(form->findChild<QPushButton*>("ButtonSniff"), Qt::LeftButton); }
    void ClickErrorLog() { form->findChild<QAction*>("MenuViewErrorLog")->trigger(); }
    // The log name is fixed and is read from the test folder.
    std::string Log() const { return ReadFile(dir / "Slotscan_1430.Log"); }

    // Stays empty in a death test's child, which reuses the parent's folder through the
    // environment variable.
    std::optional<testsupport::TempFolder> temp;  // none in a death test's child
    fs::path previousDir, dir;
    std::vector<unsigned> tones;
    std::unique_ptr<TMainForm> form;
};

// Writes a valid simulated bus, starts the form, sniffs twice and checks the prompt, the title,
// the memo, the chime and the log.
TEST_F(SniffWindowTest, SniffOnSimulatedBusFillsMemoAndLog) {
    WriteSimBus(dir);
    StartForm();
    // Before any sniff, the memo holds only the prompt with its leading newline and indent.
    EXPECT_EQ(Memo(), "\n            Press the 'Sniff The PCI Bus' button.");
    // The bus is invented: the title says so as soon as the driver is open.
    const QRegularExpression title(
        R"(^Halvorix PCI Sniffer    Ver 2\.1430   \d{3}:\d\d:\d\d:\d\d\.\d{6}  SIMULATED BUS$)");
    // The title pattern is version, a clock field (three digits, three two-digit fields, six
    // decimals), and the SIMULATED BUS marker at the end.
    EXPECT_TRUE(title.match(form->windowTitle()).hasMatch()) << form->windowTitle().toStdString();

    // Cleared so that only tones from the sniff are compared.
    tones.clear();
    ClickSniff();
    const std::string memo = Memo().toStdString();
    EXPECT_NE(
        memo.find("PCI Sniff Results.  Found " + std::to_string(kSimBusDeviceCount) + " PCI Devices on the Bus\n"),
        std::string::npos)
        << memo.substr(0, 400);
    // The simulated bus carries exactly two PLX bridges whose EEPROM blocks are printed.
    EXPECT_EQ(CountOf(memo, "  PLX EEProm Registers\n"), 2);
    EXPECT_NE(memo.find(kSimBusEepromFirstLine), std::string::npos);
    EXPECT_NE(memo.find("Vendor ID : 10B5     Device ID : 9056"), std::string::npos);
    // The memo text has no carriage returns, even though the log's lines end in "\r\n".
    EXPECT_EQ(memo.find('\r'), std::string::npos);
    // rfind(x, 0) == 0 is a starts-with check: the report opens with a newline and then the
    // simulated-bus line.
    EXPECT_EQ(memo.rfind(std::string("\n") + kSimulatedBusLine + "\n", 0), 0u) << "the report's first line";
    // Four rising tones, with nothing else recorded during the sniff.
    EXPECT_EQ(tones, (std::vector<unsigned>{880, 1320, 1760, 2200}));  // the chime

    // "Press" text replaced, not appended to; a second sniff replaces the first.
    ClickSniff();
    // One results header after two sniffs proves the second report replaced the first rather than
    // being appended.
    EXPECT_EQ(CountOf(Memo().toStdString(), "PCI Sniff Results."), 1);

    // Screenshots are taken only when the environment variable names a folder; otherwise this
    // block is skipped and the checks are unaffected.
    if (const char* shots = std::getenv("SLOTSCAN_SCREENSHOT_DIR")) {
        form->resize(760, 640);
        // Show the first PLX bridge's block rather than the report's end.
        auto* memoEdit = form->findChild<QPlainTextEdit*>("MemoSnif");
        // A backward search from the end selects the last match and scrolls to it. The final two
        // searches start at the last EEPROM block and land on the Device # 4 header before it.
        memoEdit->moveCursor(QTextCursor::End);
        memoEdit->find("PCI Device # 4 Info", QTextDocument::FindBackward);
        memoEdit->moveCursor(QTextCursor::End);
        memoEdit->find("  PLX EEProm Registers", QTextDocument::FindBackward);
        memoEdit->find("PCI Device # 4 Info", QTextDocument::FindBackward);
        EXPECT_TRUE(form->grab().save(QDir(shots).filePath("slotscan-after-sniff.png")));
        // The log viewer widget is rendered from the same log file the form wrote.
        logpane::LogpaneWindow pane(QString::fromStdString((dir / "Slotscan_1430.Log").string()));
        EXPECT_TRUE(pane.grab().save(QDir(shots).filePath("logpane.png")));
    }

    // The form is closed before the log is read, so its closing entries are already in the file.
    form->close();
    const std::string log = Log();
    EXPECT_NE(log.find("PROGRAM START"), std::string::npos);
    EXPECT_NE(log.find("Program Version 2.1430"), std::string::npos);
    EXPECT_NE(log.find("WINDRIVER Version 14.30"), std::string::npos);
    // Each sniff's report also goes to the log, hence two results lines for two clicks.
    EXPECT_EQ(CountOf(log, "PCI Sniff Results.  Found " + std::to_string(kSimBusDeviceCount)), 2);
    EXPECT_NE(log.rfind("PROGRAM END"), std::string::npos);
    // The closing entry follows the last report's end marker.
    EXPECT_GT(log.rfind("PROGRAM END"), log.rfind("End of PCI Sniff Report"));
}

// With the timer stopped, the title changes only when the test calls the tick itself.
TEST_F(SniffWindowTest, TitleRefreshesAtMostEveryFifthOfASecond) {
    StartForm();
    // Stopping MasterTimer keeps timer ticks from racing the hand-driven ticks below.
    form->findChild<QTimer*>("MasterTimer")->stop();  // drive the ticks by hand
    const QString first = form->windowTitle();
    // Tick until the title moves; a tick right after that must leave it alone.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            form->MasterTimerTimer();
            return form->windowTitle() != first;
        },
        5000));
    const QString refreshed = form->windowTitle();
    // Only the duration of this one tick is measured. When it stays under 0.19 s, the title must
    // be unchanged, and a slower machine simply skips the check.
    const auto t0 = std::chrono::steady_clock::now();
    form->MasterTimerTimer();
    const double gap = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (gap < 0.19) {
        EXPECT_EQ(form->windowTitle(), refreshed);
    }
    // 86,400 s is one day, so a time that counts days from 1 must be at least this.
    EXPECT_GE(form->SnifferTimeNow(), 86400.0);  // a time of year: day 1 starts at 86,400 s
}

// No bus files exist at start, so the driver is missing. The three sniffs then see no driver, a
// malformed bus and finally a valid one, without restarting the form.
TEST_F(SniffWindowTest, DriverMissingAtStartThenMalformedThenPresent) {
    StartForm();
    // The expected text is matched exactly as the form logs it.
    EXPECT_NE(Log().find("HARDWARE DRIVER NOT LOADED.  CANNOT NOT TALK TO HARDWARE!!!!!!!!!!!!!!"), std::string::npos);
    ClickSniff();
    EXPECT_EQ(Memo(), "No PCI Devices to Log.  Assume something broke");
    // The source location in the message is part of the logged text and must match.
    EXPECT_NE(Log().find("[SnifferUnit:223 GetPciCardInfo()] Could not get a WinDrvr Handle"), std::string::npos);

    // Files written after the form started: the next sniff tries the driver again and logs why the
    // bus was rejected.
    WriteMalformedSimBus(dir);
    ClickSniff();
    EXPECT_EQ(Memo(), "No PCI Devices to Log.  Assume something broke");
    EXPECT_NE(Log().find(kSimBusMalformedLogText), std::string::npos) << Log();

    WriteSimBus(dir);
    ClickSniff();
    // The driver that appeared after start is used, and the report lists every simulated device.
    EXPECT_TRUE(Memo().contains("PCI Sniff Results.  Found " + QString::number(kSimBusDeviceCount)));
}

// Two clicks with no viewer give two log entries and two alarms. With the viewer linked in, two
// clicks still leave only one viewer running, and closing the form ends it.
TEST_F(SniffWindowTest, ErrorLogMenuStartsOneViewerOrSaysItIsMissing) {
    StartForm();
    tones.clear();
    ClickErrorLog();
    ClickErrorLog();
    EXPECT_EQ(CountOf(Log(), "Could Not Find Logpane.  BUILD ERROR FOR INSTALL."), 2);
    // Each entry has the code 000001, one non-space field, the message, and a CRLF ending.
    const QRegularExpression line(R"((^|\n)000001  \S+  Could Not Find Logpane\.  BUILD ERROR FOR INSTALL\.\r\n)");
    EXPECT_EQ(QString::fromStdString(Log()).count(line), 2);
    // Each alarm is two buzzes at 100, so two alarms give four.
    EXPECT_EQ(std::count(tones.begin(), tones.end(), 100u), 4) << "two alarms, each buzz, pause, buzz";

    // SUITE_BIN_DIR is a compile definition pointing at the built viewer.
    const fs::path viewer = fs::path(SUITE_BIN_DIR) / "Logpane";
    ASSERT_TRUE(fs::exists(viewer));
    // Linking the viewer into the test folder lets the following clicks start it.
    fs::create_symlink(viewer, dir / "Logpane");
    ClickErrorLog();
    ClickErrorLog();
    // A second click while the viewer runs does not start a second copy.
    EXPECT_TRUE(QTest::qWaitFor([] { return RunningChildren("Logpane") == 1; }, 10000));
    // Still two, so no further not-found entries were added once the viewer was present.
    EXPECT_EQ(CountOf(Log(), "Could Not Find Logpane"), 2);
    form->close();
    // Closing the form leaves no live viewer child; a reaped or zombie child is not counted.
    EXPECT_EQ(RunningChildren("Logpane"), 0);
}

// An exception nothing handles: alarm, the 5000 line, the close sequence, an immediate end.
TEST_F(SniffWindowTest, AbnormalEndLogsAndClosesSniffer) {
    // The "threadsafe" style re-runs the test binary for the child, which runs SetUp again and so
    // needs the parent's folder through the environment variable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::setenv("SNIFF_WINDOW_TEST_DIR", dir.c_str(), 1);
    // The child starts the form and calls std::terminate; the program's handling must end the
    // process with exit code 3.
    EXPECT_EXIT(
        {
            StartForm();
            std::terminate();
        },
        ::testing::ExitedWithCode(3), "");
    ::unsetenv("SNIFF_WINDOW_TEST_DIR");
    // Read in the parent after the child ended, from the shared folder.
    const std::string log = Log();
    const auto abnormal = log.find("005000  ");
    ASSERT_NE(abnormal, std::string::npos) << log;
    // The message starts 29 characters after the entry: 8 for "005000  " and 21 for the field
    // before the text.
    EXPECT_EQ(log.find("Abnormal Program Termination", abnormal), abnormal + 8 + 21);
    EXPECT_GT(log.rfind("PROGRAM END"), abnormal);
}

}  // namespace

namespace {

// The window's extras: the report from its top, File > Save Report through the dialogs
// service and the one safe replace, the button's designed width, the place on the screen.
TEST_F(SniffWindowTest, ReportShowsFromItsTopAndSavesToTheChosenFile) {
    // Sniffs the simulated bus, then exercises File > Save Report with scripted dialog answers.
    WriteSimBus(dir);
    StartForm();
    ClickSniff();
    auto* memo = form->findChild<QPlainTextEdit*>("MemoSnif");
    // Only meaningful when the report overflows the view; otherwise value 0 would prove nothing.
    ASSERT_GT(memo->verticalScrollBar()->maximum(), 0) << "the report is longer than the memo";
    // After a sniff, the view and the cursor are both at the start of the report.
    EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
    EXPECT_EQ(memo->textCursor().position(), 0);

    // While `scope` lives, dialogs go to `dialogs` and take their answers from its queue in order.
    ScriptedDialogs dialogs;
    ScopedDialogsService scope(dialogs);
    const fs::path saved = dir / "saved report.txt";
    // The queued name answers the save dialog; it contains a space.
    dialogs.QueueFile(saved.string());
    form->findChild<QAction*>("MenuFileSaveReport")->trigger();
    // The file holds the memo text plus one trailing newline.
    EXPECT_EQ(ReadFile(saved), Memo().toStdString() + "\n");

    // A target that cannot take the report: the reason in a box and the log, no success.
    fs::create_directory(dir / "a folder.txt");
    dialogs.QueueFile((dir / "a folder.txt").string());
    // This answers the error box that the failed save shows.
    dialogs.QueueButton(DialogResult::Ok);
    form->findChild<QAction*>("MenuFileSaveReport")->trigger();
    // Checked first so that back() is never called on an empty list.
    ASSERT_FALSE(dialogs.Calls().empty());
    EXPECT_NE(dialogs.Calls().back().text.find("could not be saved"), std::string::npos);
    EXPECT_NE(Log().find("Sniff report not saved to"), std::string::npos);

    // A cancelled file dialog writes nothing and raises no box.
    dialogs.QueueFileCancel();
    form->findChild<QAction*>("MenuFileSaveReport")->trigger();  // nothing to do
}

TEST_F(SniffWindowTest, OpensOnTheScreenWithTheButtonAsDesigned) {
    StartForm();
    // availableGeometry excludes panels, and frameGeometry includes the window decorations.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(available.contains(form->frameGeometry()))
        << "geometry " << form->geometry().y() << "+" << form->geometry().height() << " screen " << available.width()
        << "x" << available.height() << " window " << form->x() << "," << form->y() << " " << form->width() << "x"
        << form->height();
    auto* button = form->findChild<QPushButton*>("ButtonSniff");
    const int client = form->centralWidget()->width();
    // The button starts at x 152 and keeps 180 pixels on its right.
    EXPECT_EQ(button->x(), 152);
    // For example, a 600-pixel client area gives a width of 600 − 152 − 180 = 268.
    EXPECT_EQ(button->width(), client - 152 - 180);
    // After a resize, the button's width still tracks the client width minus 332 (152 + 180).
    form->resize(505, 503);
    QApplication::processEvents();
    EXPECT_EQ(form->findChild<QPushButton*>("ButtonSniff")->width(), form->centralWidget()->width() - 332);
    // The EEPROM read is opt-in, so its checkable item starts unchecked.
    EXPECT_FALSE(form->findChild<QAction*>("MenuFileReadPlxEeprom")->isChecked()) << "off by default";
}

}  // namespace

// On this machine's bus the EEPROM read writes to the cards: with File > Read PLX EEPROMs
// on, each sniff asks once, naming the cards, before the first is touched; No leaves them
// all alone.
TEST_F(SniffWindowTest, PlxEepromReadIsConfirmedOnceNamingTheCards) {
    // Copied into the test folder so the fixture tree itself stays untouched.
    const fs::path devices = dir / "devices";
    fs::copy(SUITE_FIXTURES_DIR "/pci-synthetic/devices", devices, fs::copy_options::recursive);
    std::vector<std::string> opened;
    // The factory builds a driver on the synthetic sysfs tree without the simulated bus. It always
    // reports root, and instead of opening real registers it records each device's folder name and
    // returns a modelled window.
    windriver::SetWinDriverDeviceFactory([&]() -> std::unique_ptr<windriver::WinDriverDevice> {
        pcidrv::DriverSetup setup = windriver::WinDriverDefaultSetup();
        setup.allowSimulated = false;
        setup.sysfsRoot = devices.string();
        setup.privileged = [] { return true; };
        setup.openRegisters = [&](const std::string& file, bool, std::uint64_t, std::uint64_t, std::string&) {
            opened.push_back(fs::path(file).parent_path().filename().string());
            // The card at 03:00.0 gets the 128-word EEPROM model; the other gets 64 words. Every
            // word is 0x1234.
            const bool is9056 = file.find("03:00.0") != std::string::npos;
            return std::unique_ptr<pcidrv::PlxRegisterAccess>(std::make_unique<pcidrv::PlxRegisterWindow>(
                is9056 ? 0x56 : 0x80, std::make_unique<pcidrv::Eeprom93Cx6>(
                                          std::vector<std::uint16_t>(is9056 ? 128 : 64, 0x1234), is9056 ? 8 : 6)));
        };
        return pcidrv::OpenPciDriver(setup);
    });
    ScriptedDialogs dialogs;
    ScopedDialogsService scope(dialogs);
    StartForm();
    // A driver on the sysfs tree is not simulated, so the title carries no marker.
    EXPECT_FALSE(form->windowTitle().contains("SIMULATED")) << form->windowTitle().toStdString();
    auto* readEeprom = form->findChild<QAction*>("MenuFileReadPlxEeprom");
    EXPECT_TRUE(readEeprom->toolTip().startsWith("Writes to the cards")) << "the item says its risk";
    // Triggering the checkable item turns it on; no question is asked until a sniff.
    readEeprom->trigger();
    EXPECT_TRUE(dialogs.Calls().empty()) << "nothing is asked before a sniff";

    // The queued No answers the single question the next sniff asks.
    dialogs.QueueButton(DialogResult::No);
    ClickSniff();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    const DialogCall& asked = dialogs.Calls().front();
    EXPECT_EQ(asked.buttons, DialogButtons::YesNo);
    // The question names both PLX cards by their full bus addresses.
    EXPECT_NE(asked.text.find("0000:03:00.0"), std::string::npos) << asked.text;
    EXPECT_NE(asked.text.find("0000:03:01.0"), std::string::npos) << asked.text;
    EXPECT_NE(asked.text.find("0x6F"), std::string::npos) << "what is written";
    // Answering No means no register window is opened for either card.
    EXPECT_TRUE(opened.empty());
    // Each of the two cards reports the refusal in its EEPROM block.
    EXPECT_EQ(CountOf(Memo().toStdString(), "EEPROM not read: EEPROM reading declined by the operator"), 2);

    // Cleared so that only the second sniff's questions are counted.
    dialogs.ClearCalls();
    dialogs.QueueButton(DialogResult::Yes);
    ClickSniff();
    EXPECT_EQ(dialogs.Calls().size(), 1u) << "once per sniff, not once per card";
    // Both cards are opened, in bus order.
    EXPECT_EQ(opened, (std::vector<std::string>{"0000:03:00.0", "0000:03:01.0"}));
    // Sixteen lines of eight 0x1234 words, 128 words in all across the two cards.
    EXPECT_EQ(CountOf(Memo().toStdString(), "1234 1234 1234 1234 1234 1234 1234 1234 \n"), 16);
}

// Alt+F opens File, F10 the menu bar; the texts are the same with one letter marked.
TEST_F(SniffWindowTest, MenusHaveMnemonicsAndShortcuts) {
    // Checks the menu titles, item texts and shortcuts, then opens File with F10 and with Alt+F.
    WriteSimBus(dir);
    StartForm();
    auto* file = form->findChild<QMenu*>("MenuFile");
    auto* view = form->findChild<QMenu*>("MenuView");
    ASSERT_TRUE(file && view);
    EXPECT_EQ(file->title(), "&File");
    EXPECT_EQ(view->title(), "&View");
    EXPECT_EQ(form->findChild<QAction*>("MenuFileSaveReport")->text(), "&Save Report");
    // Save Report uses the platform's standard Save shortcut.
    EXPECT_EQ(form->findChild<QAction*>("MenuFileSaveReport")->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_EQ(form->findChild<QAction*>("MenuViewErrorLog")->text(), "&Error Log");
    EXPECT_EQ(form->findChild<QAction*>("MenuFileReadPlxEeprom")->text(), "&Read PLX EEPROMs On This Machine (root)");
    // Activating the window makes the key clicks reach this window and its menu bar.
    form->activateWindow();
    QTest::keyClick(form.get(), Qt::Key_F10);
    EXPECT_TRUE(QTest::qWaitFor([file] { return file->isVisible(); }, 3000)) << "F10 opens the menu bar at File";
    // The first Escape closes the File popup, and the second leaves the menu bar.
    QTest::keyClick(file, Qt::Key_Escape);
    QTest::keyClick(form->menuBar(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([file] { return !file->isVisible(); }, 3000));
    // The "&" in "&File" makes Alt+F open that menu.
    QTest::keyClick(form.get(), Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([file] { return file->isVisible(); }, 3000)) << "Alt+F opens File";
    // Closed so that no popup outlives the test.
    file->close();
}
