// The real Rt60P in a fresh start-up folder with the substitute card library.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/Files.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using testsupport::ChildProcess;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Each test gets a fresh temporary folder holding the substitute library and a simulator INI. It
// starts Rt60P there with its dialogs answered automatically, then reads the log, the dialog list
// and the written files back from that folder.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(fs::path(SUITE_BIN_DIR) / "RT63DLL.so", folder / "RT63DLL.so");
        // The tests expect two cards from this INI and wait for "Found 2 in the machine."; the
        // lines end in CRLF, like the files the console writes.
        WriteFile(folder / "RT63SIM.INI", "[Simulator]\r\nCards=2\r\nSeed=7\r\n");
        fs::create_directories(folder / "run");
        // The runtime directory gets owner-only access, replacing any other permission bits, which
        // is what Qt expects of XDG_RUNTIME_DIR.
        fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    ChildProcess& Start() {
        testsupport::ChildOptions options;
        options.program = fs::path(SUITE_BIN_DIR) / "Rt60P";
        options.folder = folder;
        // The dialog log is where the tests look for box texts such as RUN FAIL or FATAL ERROR.
        options.setEnvironment = {{"SUITE_AUTO_DIALOGS", "1"},
                                  {"SUITE_DIALOG_LOG", (folder / "dialogs.txt").string()},
                                  {"QT_QPA_PLATFORM", "offscreen"},
                                  {"XDG_RUNTIME_DIR", (folder / "run").string()}};  // a lock of its own
        // Children are held through unique_ptr, so the returned reference stays valid when a later
        // Start grows the vector.
        started.push_back(std::make_unique<ChildProcess>());
        // This uses EXPECT rather than ASSERT because a fatal gtest assertion cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(started.back()->Start(options)) << started.back()->Error();
        return *started.back();
    }
    bool WaitForLog(const std::string& text) {
        // The log is polled 300 times at 100 ms, so a text has about 30 s to appear; the whole
        // file is reread on each try.
        for (int i = 0; i < 300; ++i) {
            if (Log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // Exit status, or -1 when the program did not end within 30 s.
    static int WaitForExit(ChildProcess& child) {
        const auto end = child.Wait(30s);
        return end ? end->Status() : -1;
    }
    std::string Log() const { return ReadFile(folder / "Rt60PApp.Log"); }

    testsupport::TempFolder temp{"rt63e2e"};
    const fs::path folder = temp.Path();
    std::vector<std::unique_ptr<ChildProcess>> started;  // killed at the end if still running
};

// The position file says card 2 was open at 250,260. After SIGTERM the console must have logged
// its start and end and saved the positions and the configuration, and a second run must start
// from an edited configuration.
TEST_F(EndToEnd, RunsReopensRememberedWindowsAndWritesItsFilesOnSigterm) {
    WriteFile(folder / "Rt63Last.pos",
              "[Position Area Main]\r\nLeft=30\r\nTop=40\r\n[Card Position Area CardNum_1]\r\nCard 2_left=250\r\n"
              "Card 2_top=260\r\nCard 2_WasVisible=YES\r\n");
    ChildProcess& console = Start();
    ASSERT_TRUE(WaitForLog("Found 2 in the machine.")) << Log();
    std::this_thread::sleep_for(1500ms);  // a few timer ticks and a poll
    ASSERT_TRUE(console.Signal(SIGTERM));
    ASSERT_EQ(WaitForExit(console), 0);

    const std::string log = Log();
    EXPECT_NE(log.find("------------------PROGRAM START--------------------"), std::string::npos);
    EXPECT_NE(log.find("Program Version 4.11"), std::string::npos);
    EXPECT_NE(log.find("------------------PROGRAM END--------------------"), std::string::npos);
    // No "RT63 DLL" text in the log means the library loaded without complaint.
    EXPECT_EQ(log.find("RT63 DLL"), std::string::npos) << log;

    const std::string positions = ReadFile(folder / "Rt63Last.pos");
    EXPECT_NE(positions.find("Card 2_WasVisible=YES"), std::string::npos) << positions;
    EXPECT_NE(positions.find("Card 2_left=250\r\nCard 2_top=260"), std::string::npos);  // placed where it was
    // Card 1 was not open and card 4 is not among the two simulated cards, yet both are written as
    // not visible.
    EXPECT_NE(positions.find("Card 1_WasVisible=NO"), std::string::npos);
    EXPECT_NE(positions.find("Card 4_WasVisible=NO"), std::string::npos);
    const std::string config = ReadFile(folder / "RT60PCFG.CFG");
    // The configuration must begin, at offset 0, with the common area and an empty LastSetupFile.
    EXPECT_EQ(config.find("[CommonArea]\r\nLastSetupFile=\r\n"), 0u) << config;
    for (const char* section : {"[BITSYNC_0]", "[BITSYNC_1]", "[IRIG_0]", "[IRIG_1]"})
        EXPECT_NE(config.find(section), std::string::npos) << section;
    // Only the two present cards get sections, and every BITSYNC section comes before the IRIG
    // ones.
    EXPECT_EQ(config.find("BITSYNC_2"), std::string::npos);
    EXPECT_LT(config.find("[BITSYNC_1]"), config.find("[IRIG_0]"));

    // The next start reads the configuration it wrote and opens the same window again.
    std::string edited = config;
    // 15 is the length of "BitRate=1024000", so exactly that key and value are replaced; the first
    // run must have written that text.
    edited.replace(edited.find("BitRate=1024000"), 15, "BitRate=2048000");
    WriteFile(folder / "RT60PCFG.CFG", edited);
    ChildProcess& again = Start();
    ASSERT_TRUE(WaitForLog("Found 2 in the machine."));
    std::this_thread::sleep_for(800ms);
    // SIGINT must also end the program with status 0.
    again.Signal(SIGINT);
    ASSERT_EQ(WaitForExit(again), 0);
    EXPECT_NE(ReadFile(folder / "RT60PCFG.CFG").find("BitRate=2048000"), std::string::npos);
    // Only the edited file ever held 2048000, so the backup was made from the configuration the
    // second run started with.
    EXPECT_NE(ReadFile(folder / "RT60PCFG.CFG.BAK").find("BitRate=2048000"), std::string::npos);
    EXPECT_NE(ReadFile(folder / "Rt63Last.pos").find("Card 2_WasVisible=YES"), std::string::npos);
}

// Both instances share one folder and so one XDG_RUNTIME_DIR, where the setup's comment places the
// program's lock. The second instance must exit non-zero after the RUN FAIL box while the first
// keeps running.
TEST_F(EndToEnd, SecondInstanceEndsWithTheRunFailBox) {
    ChildProcess& first = Start();
    ASSERT_TRUE(WaitForLog("Found 2 in the machine."));
    ChildProcess& second = Start();
    EXPECT_NE(WaitForExit(second), 0);
    const std::string boxes = ReadFile(folder / "dialogs.txt");
    EXPECT_NE(boxes.find("ALREADY HAVE THE PROGRAM RUNNING.  KILL IT FIRST!"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("RUN FAIL"), std::string::npos);
    EXPECT_TRUE(first.Running());  // the first one is unaffected
    first.Signal(SIGTERM);
    EXPECT_EQ(WaitForExit(first), 0);
}

// Without the library the program still runs, logs why the load failed, shows a FATAL ERROR box
// and ends with status 0 on SIGTERM.
TEST_F(EndToEnd, MissingLibraryStillStartsAndSaysWhy) {
    fs::remove(folder / "RT63DLL.so");
    ChildProcess& console = Start();
    ASSERT_TRUE(WaitForLog("RT63 DLL FAILED TO LOAD The DLL "));
    console.Signal(SIGTERM);
    EXPECT_EQ(WaitForExit(console), 0);
    EXPECT_NE(Log().find("Does NOT exist.  Ensure It exists!!"), std::string::npos);
    EXPECT_NE(ReadFile(folder / "dialogs.txt").find("FATAL ERROR"), std::string::npos);
}

// Every card section the operator saved, and an older backup.
std::string SavedConfiguration() {
    // There are four BITSYNC sections, with BitRate 1000 to 1003, and four IRIG sections: more
    // cards than any run in the test finds.
    std::string text = "[CommonArea]\r\nLastSetupFile=\r\n";
    for (int card = 0; card < 4; ++card)
        text += "[BITSYNC_" + std::to_string(card) + "]\r\nBitRate=" + std::to_string(1000 + card) + "\r\n";
    for (int card = 0; card < 4; ++card) text += "[IRIG_" + std::to_string(card) + "]\r\nSourceFormat=IRIG A\r\n";
    return text;
}

// After two runs with no cards and two runs without the library, the configuration and its backup
// must still be byte-for-byte what was written here.
TEST_F(EndToEnd, TwoRunsWithoutTheLibraryOrWithoutCardsKeepEveryCardSection) {
    const std::string saved = SavedConfiguration();
    // The backup carries an extra section, so a check can tell it apart from the configuration.
    const std::string backup = saved + "[OLDER]\r\nx=1\r\n";
    WriteFile(folder / "RT60PCFG.CFG", saved);
    WriteFile(folder / "RT60PCFG.CFG.BAK", backup);
    struct Case {
        const char* name;
        const char* simulatorIni;  // null: no library at all
        const char* started;
    } cases[] = {{"no cards", "[Simulator]\r\nCards=0\r\nSeed=7\r\n", "No cards found."},
                 {"no library", nullptr, "RT63 DLL FAILED TO LOAD"}};  // last: it removes the library
    // The cases run in order in one folder, and removing the library is never undone, so that case
    // comes last.
    for (const Case& c : cases) {
        if (c.simulatorIni)
            WriteFile(folder / "RT63SIM.INI", c.simulatorIni);
        else
            fs::remove(folder / "RT63DLL.so");
        for (int run = 0; run < 2; ++run) {
            // The log is deleted before each run, so WaitForLog and the PROGRAM END check see only
            // this run.
            fs::remove(folder / "Rt60PApp.Log");
            ChildProcess& console = Start();
            ASSERT_TRUE(WaitForLog(c.started)) << c.name << "\n" << Log();
            std::this_thread::sleep_for(500ms);
            console.Signal(SIGTERM);
            ASSERT_EQ(WaitForExit(console), 0) << c.name;
            EXPECT_EQ(ReadFile(folder / "RT60PCFG.CFG"), saved) << c.name << " run " << run;
            EXPECT_EQ(ReadFile(folder / "RT60PCFG.CFG.BAK"), backup) << c.name << " run " << run;
            EXPECT_NE(Log().find("PROGRAM END"), std::string::npos) << c.name;
        }
    }
}

TEST_F(EndToEnd, AnExitSaveThatFailsIsLoggedWithTheFileAndTheReason) {
    // A directory at the configuration's path makes the exit save fail. The log must name that
    // path and the reason, the program must still end with status 0, and no SAVE FAILED box may
    // appear.
    fs::create_directory(folder / "RT60PCFG.CFG");  // a folder where the configuration goes
    ChildProcess& console = Start();
    ASSERT_TRUE(WaitForLog("Found 2 in the machine."));
    std::this_thread::sleep_for(500ms);
    console.Signal(SIGTERM);
    ASSERT_EQ(WaitForExit(console), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("CONFIGURATION FILE NOT SAVED " + (folder / "RT60PCFG.CFG").string() + ": not a regular file"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("PROGRAM END"), std::string::npos);
    EXPECT_EQ(ReadFile(folder / "dialogs.txt").find("SAVE FAILED"), std::string::npos);  // no box at exit
}

}  // namespace
