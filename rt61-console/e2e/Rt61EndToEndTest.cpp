// The real Rt61P in a fresh start-up folder with the real RT61DLL.so substitute.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "IniProfile.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Files.h"

// The process environment, scanned for SUITE_ variables.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using testsupport::ReadFile;

// Runs Rt61P from a prepared folder as a child process and exposes its exit, termination and
// standard error; started_ records whether the start succeeded.
class Console {
public:
    explicit Console(const fs::path& folder) {
        // A lock of the folder's own: consoles started by other tests run beside this one.
        fs::create_directories(folder / "run");
        // Owner-only permissions, as expected of an XDG_RUNTIME_DIR.
        fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
        testsupport::ChildOptions options;
        options.program = folder / "Rt61P";
        options.folder = folder;
        // Offscreen display, dialogs answered automatically and logged to dialogs.txt in the
        // folder, and a runtime folder of its own.
        options.setEnvironment = {{"QT_QPA_PLATFORM", "offscreen"},
                                  {"SUITE_AUTO_DIALOGS", "1"},
                                  {"SUITE_DIALOG_LOG", (folder / "dialogs.txt").string()},
                                  {"XDG_RUNTIME_DIR", (folder / "run").string()}};
        // The name before '=' of each inherited SUITE_ variable goes on the unset list.
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("SUITE_", 0) == 0) options.unsetEnvironment.push_back(v.substr(0, v.find('=')));
        }
        started_ = child_.Start(options);
    }
    // Exit status, or -1 when it did not end within the deadline.
    int WaitExit(int seconds) {
        // Empty when the deadline passes, which gives -1.
        const auto end = child_.Wait(std::chrono::seconds(seconds));
        return end ? end->Status() : -1;
    }
    void Terminate() { child_.Signal(SIGTERM); }
    bool Started() const { return started_; }
    std::string Stderr() const { return child_.Stderr(); }

private:
    testsupport::ChildProcess child_;
    bool started_ = false;
};

// Polls every 50 ms, seconds × 20 times (1200 polls for 60 s), then checks once more, so a
// condition met at the deadline still counts.
bool WaitFor(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

}  // namespace

namespace {

// The start-up folder of a console: its log folder, the program and maybe the library.
fs::path Prepare(const testsupport::TempFolder& temp, bool withLibrary) {
    // Creates SYSTEM/ERLOGS, where the log is written, and copies the program, plus the library
    // only when asked for.
    const fs::path folder = temp.Path();
    fs::create_directories(folder / "SYSTEM" / "ERLOGS");
    fs::copy_file(fs::path(SUITE_BIN_DIR) / "Rt61P", folder / "Rt61P");
    if (withLibrary) fs::copy_file(fs::path(SUITE_BIN_DIR) / "RT61DLL.so", folder / "RT61DLL.so");
    return folder;
}

}  // namespace

TEST(Rt61EndToEnd, StartsReopensWindowsRefusesASecondInstanceAndSavesOnSigterm) {
    const testsupport::TempFolder temp("rt61e2e");
    const fs::path folder = Prepare(temp, true);
    // Saved positions: the main window, and card 2's window visible at 310, 60.
    testsupport::WriteFile(
        folder / "Rt61Last.pos",
        "[Position Area Main]\r\nLeft=140\r\nTop=150\r\n"
        "[Card Position Area CardNum_1]\r\nCard 2_left=310\r\nCard 2_top=60\r\nCard 2_WasVisible=YES\r\n");
    const fs::path log = folder / "SYSTEM" / "ERLOGS" / "Rt61App.Log";

    Console first(folder);
    ASSERT_TRUE(first.Started());
    // The inventory line shows start-up has reached the card count.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Found 2 in the machine.") != std::string::npos; }, 60))
        << first.Stderr();
    // Let start-up finish (the card window is opened after the inventory).
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::string logBefore = ReadFile(log);

    // Same folder, so the same runtime folder: this instance must find the first one running.
    Console second(folder);
    ASSERT_TRUE(second.Started());
    EXPECT_NE(second.WaitExit(60), 0);
    const std::string boxes = ReadFile(folder / "dialogs.txt");
    EXPECT_NE(boxes.find("RUN FAIL"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("ALREADY HAVE THE PROGRAM RUNNING.  KILL IT FIRST!"), std::string::npos);
    // The second instance must not rewrite or truncate what the first has logged.
    EXPECT_EQ(ReadFile(log).substr(0, logBefore.size()), logBefore);  // the first log is left alone

    first.Terminate();
    // SIGTERM must end the console normally, running its exit save.
    ASSERT_EQ(first.WaitExit(60), 0);

    const std::string text = ReadFile(log);
    EXPECT_EQ(text.find("000000  "), 0u);
    EXPECT_NE(text.find("------------------PROGRAM START--------------------"), std::string::npos);
    EXPECT_NE(text.find("Program Version 2.04"), std::string::npos);
    EXPECT_NE(text.find(">>>>>>>>>>>>>>>>>   PC INFO  <<<<<<<<<<<<<<<<<<<<<<"), std::string::npos);
    EXPECT_NE(text.find(">>>>>>>>>>>>>>>>> END PC INFO <<<<<<<<<<<<<<<<<<<<<<"), std::string::npos);
    EXPECT_NE(text.find("------------------PROGRAM END--------------------"), std::string::npos);
    // First and last find agree, so only one start was logged across both instances.
    EXPECT_EQ(text.find("PROGRAM START"), text.rfind("PROGRAM START"));

    const std::string cfg = (folder / "RT61CFG.CFG").string();
    // The configuration is saved with the common area, two bitsync sections for each of two cards,
    // then an IRIG section for each.
    EXPECT_EQ(inhouse::inifile::SectionNames(cfg),
              (std::vector<std::string>{"CommonArea", "BITSYNC_0_0", "BITSYNC_0_1", "BITSYNC_1_0", "BITSYNC_1_1",
                                        "IRIG_0", "IRIG_1"}));
    const std::string pos = (folder / "Rt61Last.pos").string();
    // One position section for each of four card windows, whatever was saved before.
    EXPECT_EQ(
        inhouse::inifile::SectionNames(pos),
        (std::vector<std::string>{"Position Area Main", "Card Position Area CardNum_0", "Card Position Area CardNum_1",
                                  "Card Position Area CardNum_2", "Card Position Area CardNum_3"}));
    const std::string posText = ReadFile(pos);
    EXPECT_NE(posText.find("[Position Area Main]\r\nLeft=140\r\nTop=150\r\n"), std::string::npos) << posText;
    // The card window reopened where it was and was still open at the end.
    EXPECT_NE(posText.find("Card 2_left=310\r\nCard 2_top=60\r\nCard 2_WasVisible=YES\r\n"), std::string::npos)
        << posText;
    // Card 1's window was not open, and is saved as such.
    EXPECT_NE(posText.find("Card 1_WasVisible=NO"), std::string::npos);
}

namespace {

// Outcome of RunOnce: the exit code, or a negative code for a run that did not get far enough,
// plus standard error.
struct RunEnd {
    int code;  // -1: did not start, -2: never got to `started`, else as Console::WaitExit
    std::string stderrText;
};

// Starts the console, waits for `started` in its log, ends it with SIGTERM.
RunEnd RunOnce(const fs::path& folder, const std::string& started) {
    const fs::path log = folder / "SYSTEM" / "ERLOGS" / "Rt61App.Log";
    Console console(folder);
    // -1 when the child could not be started.
    if (!console.Started()) return {-1, ""};
    // -2 when the log never showed the marker within 60 s; the stderr is kept for the message.
    if (!WaitFor([&] { return ReadFile(log).find(started) != std::string::npos; }, 60)) return {-2, console.Stderr()};
    // A short pause before SIGTERM lets the console go on past the marker.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    console.Terminate();
    const int code = console.WaitExit(60);
    return {code, console.Stderr()};
}

}  // namespace

TEST(Rt61EndToEnd, TwoRunsWithoutTheLibraryKeepEveryCardSectionInTheConfigurationAndItsBackup) {
    const testsupport::TempFolder temp("rt61e2e");
    const fs::path folder = Prepare(temp, false);
    // A configuration for four cards with distinct bitrates: 1000 + card × 10 + channel, so card 2
    // channel 1 is 1021.
    std::string saved = "[CommonArea]\r\nLastSetupFile=\r\n";
    for (int card = 0; card < 4; ++card)
        for (int channel = 0; channel < 2; ++channel)
            saved += "[BITSYNC_" + std::to_string(card) + "_" + std::to_string(channel) +
                     "]\r\nBitrate=" + std::to_string(1000 + card * 10 + channel) + "\r\n";
    for (int card = 0; card < 4; ++card) saved += "[IRIG_" + std::to_string(card) + "]\r\nSourceFormat=IRIG A\r\n";
    // The backup differs by an extra section, so a rewrite of either file would show.
    const std::string backup = saved + "[OLDER]\r\nx=1\r\n";
    testsupport::WriteFile(folder / "RT61CFG.CFG", saved);
    testsupport::WriteFile(folder / "RT61CFG.CFG.BAK", backup);

    // Two runs in a row, each checking that both files stay byte for byte as written.
    for (int run = 0; run < 2; ++run) {
        const RunEnd once = RunOnce(folder, "PC INFO");
        ASSERT_EQ(once.code, 0) << "run " << run << "\n" << once.stderrText;
        EXPECT_EQ(ReadFile(folder / "RT61CFG.CFG"), saved) << "run " << run;
        EXPECT_EQ(ReadFile(folder / "RT61CFG.CFG.BAK"), backup) << "run " << run;
    }
    const std::string log = ReadFile(folder / "SYSTEM" / "ERLOGS" / "Rt61App.Log");
    // Without the library the log reports that it does not exist.
    EXPECT_NE(log.find("Does NOT exist"), std::string::npos);
    EXPECT_NE(log.find("PROGRAM END"), std::string::npos);
}

TEST(Rt61EndToEnd, AnExitSaveThatFailsIsLoggedWithTheFileAndTheReason) {
    const testsupport::TempFolder temp("rt61e2e");
    const fs::path folder = Prepare(temp, true);
    // A folder where the file should be makes the exit save fail.
    fs::create_directory(folder / "RT61CFG.CFG");  // a folder where the configuration goes
    const RunEnd once = RunOnce(folder, "Found 2 in the machine.");
    ASSERT_EQ(once.code, 0) << once.stderrText;
    const std::string log = ReadFile(folder / "SYSTEM" / "ERLOGS" / "Rt61App.Log");
    EXPECT_NE(log.find("CONFIGURATION FILE NOT SAVED " + (folder / "RT61CFG.CFG").string() + ": not a regular file"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("PROGRAM END"), std::string::npos);
    // The failure goes to the log only; no dialog is shown at exit.
    EXPECT_EQ(ReadFile(folder / "dialogs.txt").find("SAVE FAILED"), std::string::npos);  // no box at exit
}

// The start-up sends every open card window's setups in the card order (IRIG, channel 1,
// channel 2), each channel's setup at least 100 ms after the send before it, as the
// simulator's call log shows; the log names the library and that it simulates.
TEST(Rt61EndToEnd, StartUpSendsInOrderAndSpacedAsTheCardsCallLogShows) {
    const testsupport::TempFolder temp("rt61e2e");
    const fs::path folder = Prepare(temp, true);
    // Four simulated cards, with every call written to calls.txt in the folder.
    testsupport::WriteFile(folder / "RT61SIM.INI", "[Simulator]\r\nCards=4\r\nSeed=3\r\nCallLog=calls.txt\r\n");
    std::string positions;
    // Every card window is marked visible, so start-up sends setups for all four cards.
    for (int card = 0; card < 4; ++card)
        positions += "[Card Position Area CardNum_" + std::to_string(card) + "]\r\nCard " + std::to_string(card + 1) +
                     "_WasVisible=YES\r\n";
    testsupport::WriteFile(folder / "Rt61Last.pos", positions);
    const fs::path calls = folder / "calls.txt";
    // Counts SetRt61Setup occurrences in the call log so far; before the file exists it is 0.
    auto setups = [&] {
        const std::string text = fs::exists(calls) ? ReadFile(calls) : "";
        int n = 0;
        for (auto at = text.find("SetRt61Setup"); at != std::string::npos; at = text.find("SetRt61Setup", at + 1)) ++n;
        return n;
    };
    const fs::path log = folder / "SYSTEM" / "ERLOGS" / "Rt61App.Log";
    Console console(folder);
    ASSERT_TRUE(console.Started());
    // 8 is four cards × two channels.
    ASSERT_TRUE(WaitFor([&] { return setups() >= 8; }, 60)) << console.Stderr();
    console.Terminate();
    ASSERT_EQ(console.WaitExit(60), 0);

    struct Call {
        double ms;
        std::string name;
        int card, channel;
    };
    std::vector<Call> sent;
    std::istringstream in(ReadFile(calls));
    // Each call log line is time in ms, call name, card and channel; GPIO calls are left out.
    for (Call c; in >> c.ms >> c.name >> c.card >> c.channel;)
        if (c.name != "SetRt61GpioSetup") sent.push_back(c);  // the GPIO record goes with each setup
    // 12 is four cards × one IRIG load and two channel setups.
    ASSERT_GE(sent.size(), 12u);
    for (int card = 0; card < 4; ++card) {
        // Each card's calls form a group of three: IRIG load, channel 0, channel 1.
        const Call* step = &sent[static_cast<size_t>(card) * 3];
        EXPECT_EQ(step[0].name, "Rt61ApiLoadIrigSetup") << card;
        EXPECT_EQ(step[0].card, card);
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(step[1 + ch].name, "SetRt61Setup") << card;
            EXPECT_EQ(step[1 + ch].card, card);
            EXPECT_EQ(step[1 + ch].channel, ch);
            // Channel 0 is spaced from the IRIG load, channel 1 from channel 0.
            EXPECT_GE(step[1 + ch].ms - step[ch].ms, 99.0) << "card " << card << " channel " << ch;
        }
    }
    EXPECT_NE(ReadFile(log).find("RT61DLL.so loaded: RT61 card simulator, it SIMULATES the cards"), std::string::npos);
}
