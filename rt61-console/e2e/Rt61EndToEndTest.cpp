// The real Rt61P in a fresh start-up folder with the real RT61DLL.so substitute.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "IniProfile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Console {
public:
    explicit Console(const fs::path& folder) {
        // A lock of the folder's own: consoles started by other tests run beside this one.
        fs::create_directories(folder / "run");
        fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "SUITE_AUTO_DIALOGS=1",
                                        "SUITE_DIALOG_LOG=" + (folder / "dialogs.txt").string(),
                                        "XDG_RUNTIME_DIR=" + (folder / "run").string()};
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("QT_QPA_PLATFORM=", 0) != 0 && v.rfind("SUITE_", 0) != 0 && v.rfind("XDG_RUNTIME_DIR=", 0) != 0)
                env.push_back(v);
        }
        std::vector<char*> envp;
        for (std::string& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        const std::string program = (folder / "Rt61P").string();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        const std::string out = (folder / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&actions, 2, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Console() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Exit status, or -1 when it did not end within the deadline.
    int WaitExit(int seconds) {
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    void Terminate() { kill(pid_, SIGTERM); }
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

bool WaitFor(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

}  // namespace

TEST(Rt61EndToEnd, StartsReopensWindowsRefusesASecondInstanceAndSavesOnSigterm) {
    char pattern[] = "/tmp/rt61e2e-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    fs::create_directories(folder / "SYSTEM" / "ERLOGS");
    fs::copy_file(fs::path(SUITE_BIN_DIR) / "Rt61P", folder / "Rt61P");
    fs::copy_file(fs::path(SUITE_BIN_DIR) / "RT61DLL.so", folder / "RT61DLL.so");
    std::ofstream(folder / "Rt61Last.pos", std::ios::binary)
        << "[Position Area Main]\r\nLeft=140\r\nTop=150\r\n"
        << "[Card Position Area CardNum_1]\r\nCard 2_left=310\r\nCard 2_top=60\r\nCard 2_WasVisible=YES\r\n";
    const fs::path log = folder / "SYSTEM" / "ERLOGS" / "Rt61App.Log";

    Console first(folder);
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitFor([&] { return Read(log).find("Found 2 in the machine.") != std::string::npos; }, 60))
        << Read(folder / "stderr.txt");
    // Let start-up finish (the card window is opened after the inventory).
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::string logBefore = Read(log);

    Console second(folder);
    ASSERT_TRUE(second.Started());
    EXPECT_NE(second.WaitExit(60), 0);
    const std::string boxes = Read(folder / "dialogs.txt");
    EXPECT_NE(boxes.find("RUN FAIL"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("ALREADY HAVE THE PROGRAM RUNNING.  KILL IT FIRST!"), std::string::npos);
    EXPECT_EQ(Read(log).substr(0, logBefore.size()), logBefore);  // the first log is left alone

    first.Terminate();
    ASSERT_EQ(first.WaitExit(60), 0);

    const std::string text = Read(log);
    EXPECT_EQ(text.find("000000  "), 0u);
    EXPECT_NE(text.find("------------------PROGRAM START--------------------"), std::string::npos);
    EXPECT_NE(text.find("Program Version 2.04"), std::string::npos);
    EXPECT_NE(text.find(">>>>>>>>>>>>>>>>>   PC INFO  <<<<<<<<<<<<<<<<<<<<<<"), std::string::npos);
    EXPECT_NE(text.find(">>>>>>>>>>>>>>>>> END PC INFO <<<<<<<<<<<<<<<<<<<<<<"), std::string::npos);
    EXPECT_NE(text.find("------------------PROGRAM END--------------------"), std::string::npos);
    EXPECT_EQ(text.find("PROGRAM START"), text.rfind("PROGRAM START"));

    const std::string cfg = (folder / "RT61CFG.CFG").string();
    EXPECT_EQ(inifile::SectionNames(cfg),
              (std::vector<std::string>{"CommonArea", "BITSYNC_0_0", "BITSYNC_0_1", "BITSYNC_1_0", "BITSYNC_1_1",
                                        "IRIG_0", "IRIG_1"}));
    const std::string pos = (folder / "Rt61Last.pos").string();
    EXPECT_EQ(inifile::SectionNames(pos),
              (std::vector<std::string>{"Position Area Main", "Card Position Area CardNum_0",
                                        "Card Position Area CardNum_1", "Card Position Area CardNum_2",
                                        "Card Position Area CardNum_3"}));
    const std::string posText = Read(pos);
    EXPECT_NE(posText.find("[Position Area Main]\r\nLeft=140\r\nTop=150\r\n"), std::string::npos) << posText;
    // The card window reopened where it was and was still open at the end.
    EXPECT_NE(posText.find("Card 2_left=310\r\nCard 2_top=60\r\nCard 2_WasVisible=YES\r\n"), std::string::npos)
        << posText;
    EXPECT_NE(posText.find("Card 1_WasVisible=NO"), std::string::npos);
    fs::remove_all(folder);
}

namespace {

fs::path FreshFolder(bool withLibrary) {
    char pattern[] = "/tmp/rt61e2e-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    fs::create_directories(folder / "SYSTEM" / "ERLOGS");
    fs::copy_file(fs::path(SUITE_BIN_DIR) / "Rt61P", folder / "Rt61P");
    if (withLibrary) fs::copy_file(fs::path(SUITE_BIN_DIR) / "RT61DLL.so", folder / "RT61DLL.so");
    return folder;
}

// Starts the console, waits for `started` in its log, ends it with SIGTERM; its exit code.
int RunOnce(const fs::path& folder, const std::string& started) {
    const fs::path log = folder / "SYSTEM" / "ERLOGS" / "Rt61App.Log";
    Console console(folder);
    if (!console.Started()) return -1;
    if (!WaitFor([&] { return Read(log).find(started) != std::string::npos; }, 60)) return -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    console.Terminate();
    return console.WaitExit(60);
}

}  // namespace

TEST(Rt61EndToEnd, TwoRunsWithoutTheLibraryKeepEveryCardSectionInTheConfigurationAndItsBackup) {
    const fs::path folder = FreshFolder(false);
    std::string saved = "[CommonArea]\r\nLastSetupFile=\r\n";
    for (int card = 0; card < 4; ++card)
        for (int channel = 0; channel < 2; ++channel)
            saved += "[BITSYNC_" + std::to_string(card) + "_" + std::to_string(channel) + "]\r\nBitrate=" +
                     std::to_string(1000 + card * 10 + channel) + "\r\n";
    for (int card = 0; card < 4; ++card) saved += "[IRIG_" + std::to_string(card) + "]\r\nSourceFormat=IRIG A\r\n";
    const std::string backup = saved + "[OLDER]\r\nx=1\r\n";
    std::ofstream(folder / "RT61CFG.CFG", std::ios::binary) << saved;
    std::ofstream(folder / "RT61CFG.CFG.BAK", std::ios::binary) << backup;

    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(RunOnce(folder, "PC INFO"), 0) << "run " << run << "\n" << Read(folder / "stderr.txt");
        EXPECT_EQ(Read(folder / "RT61CFG.CFG"), saved) << "run " << run;
        EXPECT_EQ(Read(folder / "RT61CFG.CFG.BAK"), backup) << "run " << run;
    }
    const std::string log = Read(folder / "SYSTEM" / "ERLOGS" / "Rt61App.Log");
    EXPECT_NE(log.find("Does NOT exist"), std::string::npos);
    EXPECT_NE(log.find("PROGRAM END"), std::string::npos);
    fs::remove_all(folder);
}

TEST(Rt61EndToEnd, AnExitSaveThatFailsIsLoggedWithTheFileAndTheReason) {
    const fs::path folder = FreshFolder(true);
    fs::create_directory(folder / "RT61CFG.CFG");  // a folder where the configuration goes
    ASSERT_EQ(RunOnce(folder, "Found 2 in the machine."), 0) << Read(folder / "stderr.txt");
    const std::string log = Read(folder / "SYSTEM" / "ERLOGS" / "Rt61App.Log");
    EXPECT_NE(log.find("CONFIGURATION FILE NOT SAVED " + (folder / "RT61CFG.CFG").string() + ": not a regular file"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("PROGRAM END"), std::string::npos);
    EXPECT_EQ(Read(folder / "dialogs.txt").find("SAVE FAILED"), std::string::npos);  // no box at exit
    fs::remove_all(folder);
}
