// The real Rt60P in a fresh start-up folder with the substitute card library.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/rt63e2eXXXXXX";
        folder = mkdtemp(pattern);
        fs::copy_file(fs::path(SUITE_BIN_DIR) / "RT63DLL.so", folder / "RT63DLL.so");
        Write(folder / "RT63SIM.INI", "[Simulator]\r\nCards=2\r\nSeed=7\r\n");
        fs::create_directories(folder / "run");
        fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override {
        for (pid_t pid : started)
            if (kill(pid, 0) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        fs::remove_all(folder);
    }
    pid_t Start() {
        const fs::path previous = fs::current_path();
        fs::current_path(folder);
        setenv("SUITE_AUTO_DIALOGS", "1", 1);
        setenv("SUITE_DIALOG_LOG", (folder / "dialogs.txt").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);  // a lock of its own
        const std::string program = std::string(SUITE_BIN_DIR) + "/Rt60P";
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
        fs::current_path(previous);
        started.push_back(pid);
        return pid;
    }
    bool WaitForLog(const std::string& text) {
        for (int i = 0; i < 300; ++i) {
            if (Log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // Exit status, or -1 when the program did not end within 30 s.
    static int WaitForExit(pid_t pid) {
        for (int i = 0; i < 300; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            std::this_thread::sleep_for(100ms);
        }
        return -1;
    }
    std::string Log() const { return Read(folder / "Rt60PApp.Log"); }

    fs::path folder;
    std::vector<pid_t> started;
};

TEST_F(EndToEnd, RunsReopensRememberedWindowsAndWritesItsFilesOnSigterm) {
    Write(folder / "Rt63Last.pos",
          "[Position Area Main]\r\nLeft=30\r\nTop=40\r\n[Card Position Area CardNum_1]\r\nCard 2_left=250\r\n"
          "Card 2_top=260\r\nCard 2_WasVisible=YES\r\n");
    const pid_t pid = Start();
    ASSERT_TRUE(WaitForLog("Found 2 in the machine.")) << Log();
    std::this_thread::sleep_for(1500ms);  // a few timer ticks and a poll
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_EQ(WaitForExit(pid), 0);

    const std::string log = Log();
    EXPECT_NE(log.find("------------------PROGRAM START--------------------"), std::string::npos);
    EXPECT_NE(log.find("Program Version 4.11"), std::string::npos);
    EXPECT_NE(log.find("------------------PROGRAM END--------------------"), std::string::npos);
    EXPECT_EQ(log.find("RT63 DLL"), std::string::npos) << log;

    const std::string positions = Read(folder / "Rt63Last.pos");
    EXPECT_NE(positions.find("Card 2_WasVisible=YES"), std::string::npos) << positions;
    EXPECT_NE(positions.find("Card 2_left=250\r\nCard 2_top=260"), std::string::npos);  // placed where it was
    EXPECT_NE(positions.find("Card 1_WasVisible=NO"), std::string::npos);
    EXPECT_NE(positions.find("Card 4_WasVisible=NO"), std::string::npos);
    const std::string config = Read(folder / "RT60PCFG.CFG");
    EXPECT_EQ(config.find("[CommonArea]\r\nLastSetupFile=\r\n"), 0u) << config;
    for (const char* section : {"[BITSYNC_0]", "[BITSYNC_1]", "[IRIG_0]", "[IRIG_1]"})
        EXPECT_NE(config.find(section), std::string::npos) << section;
    EXPECT_EQ(config.find("BITSYNC_2"), std::string::npos);
    EXPECT_LT(config.find("[BITSYNC_1]"), config.find("[IRIG_0]"));

    // The next start reads the configuration it wrote and opens the same window again.
    std::string edited = config;
    edited.replace(edited.find("BitRate=1024000"), 15, "BitRate=2048000");
    Write(folder / "RT60PCFG.CFG", edited);
    const pid_t again = Start();
    ASSERT_TRUE(WaitForLog("Found 2 in the machine."));
    std::this_thread::sleep_for(800ms);
    kill(again, SIGINT);
    ASSERT_EQ(WaitForExit(again), 0);
    EXPECT_NE(Read(folder / "RT60PCFG.CFG").find("BitRate=2048000"), std::string::npos);
    EXPECT_NE(Read(folder / "RT60PCFG.CFG.BAK").find("BitRate=2048000"), std::string::npos);
    EXPECT_NE(Read(folder / "Rt63Last.pos").find("Card 2_WasVisible=YES"), std::string::npos);
}

TEST_F(EndToEnd, SecondInstanceEndsWithTheRunFailBox) {
    const pid_t first = Start();
    ASSERT_TRUE(WaitForLog("Found 2 in the machine."));
    const pid_t second = Start();
    EXPECT_NE(WaitForExit(second), 0);
    const std::string boxes = Read(folder / "dialogs.txt");
    EXPECT_NE(boxes.find("ALREADY HAVE THE PROGRAM RUNNING.  KILL IT FIRST!"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("RUN FAIL"), std::string::npos);
    EXPECT_EQ(kill(first, 0), 0);  // the first one is unaffected
    kill(first, SIGTERM);
    EXPECT_EQ(WaitForExit(first), 0);
}

TEST_F(EndToEnd, MissingLibraryStillStartsAndSaysWhy) {
    fs::remove(folder / "RT63DLL.so");
    const pid_t pid = Start();
    ASSERT_TRUE(WaitForLog("RT63 DLL FAILED TO LOAD The DLL "));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid), 0);
    EXPECT_NE(Log().find("Does NOT exist.  Ensure It exists!!"), std::string::npos);
    EXPECT_NE(Read(folder / "dialogs.txt").find("FATAL ERROR"), std::string::npos);
}

// Every card section the operator saved, and an older backup.
std::string SavedConfiguration() {
    std::string text = "[CommonArea]\r\nLastSetupFile=\r\n";
    for (int card = 0; card < 4; ++card)
        text += "[BITSYNC_" + std::to_string(card) + "]\r\nBitRate=" + std::to_string(1000 + card) + "\r\n";
    for (int card = 0; card < 4; ++card) text += "[IRIG_" + std::to_string(card) + "]\r\nSourceFormat=IRIG A\r\n";
    return text;
}

TEST_F(EndToEnd, TwoRunsWithoutTheLibraryOrWithoutCardsKeepEveryCardSection) {
    const std::string saved = SavedConfiguration();
    const std::string backup = saved + "[OLDER]\r\nx=1\r\n";
    Write(folder / "RT60PCFG.CFG", saved);
    Write(folder / "RT60PCFG.CFG.BAK", backup);
    struct Case {
        const char* name;
        const char* simulatorIni;  // null: no library at all
        const char* started;
    } cases[] = {{"no cards", "[Simulator]\r\nCards=0\r\nSeed=7\r\n", "No cards found."},
                 {"no library", nullptr, "RT63 DLL FAILED TO LOAD"}};  // last: it removes the library
    for (const Case& c : cases) {
        if (c.simulatorIni)
            Write(folder / "RT63SIM.INI", c.simulatorIni);
        else
            fs::remove(folder / "RT63DLL.so");
        for (int run = 0; run < 2; ++run) {
            fs::remove(folder / "Rt60PApp.Log");
            const pid_t pid = Start();
            ASSERT_TRUE(WaitForLog(c.started)) << c.name << "\n" << Log();
            std::this_thread::sleep_for(500ms);
            kill(pid, SIGTERM);
            ASSERT_EQ(WaitForExit(pid), 0) << c.name;
            EXPECT_EQ(Read(folder / "RT60PCFG.CFG"), saved) << c.name << " run " << run;
            EXPECT_EQ(Read(folder / "RT60PCFG.CFG.BAK"), backup) << c.name << " run " << run;
            EXPECT_NE(Log().find("PROGRAM END"), std::string::npos) << c.name;
        }
    }
}

TEST_F(EndToEnd, AnExitSaveThatFailsIsLoggedWithTheFileAndTheReason) {
    fs::create_directory(folder / "RT60PCFG.CFG");  // a folder where the configuration goes
    const pid_t pid = Start();
    ASSERT_TRUE(WaitForLog("Found 2 in the machine."));
    std::this_thread::sleep_for(500ms);
    kill(pid, SIGTERM);
    ASSERT_EQ(WaitForExit(pid), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("CONFIGURATION FILE NOT SAVED " + (folder / "RT60PCFG.CFG").string() + ": not a regular file"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("PROGRAM END"), std::string::npos);
    EXPECT_EQ(Read(folder / "dialogs.txt").find("SAVE FAILED"), std::string::npos);  // no box at exit
}

}  // namespace
