// Both consoles on their simulators with four card windows open while the device library
// misbehaves: calls that fail at random, calls that take 300 ms, values outside every
// table, odd measurement texts.  The console must keep running, stay responsive to
// SIGTERM, save its files whole and end its log.  Under the sanitizer builds the same
// runs check for leaks and memory faults at exit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "IniProfile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Console {
    const char* program;
    const char* library;
    const char* simulatorIni;
    const char* logName;
    const char* positions;
};
const Console Rt61{"Rt61P", "RT61DLL.so", "RT61SIM.INI", "Rt61App.Log", "Rt61Last.pos"};
const Console Rt60{"Rt60P", "RT63DLL.so", "RT63SIM.INI", "Rt60PApp.Log", "Rt63Last.pos"};

struct Case {
    const char* name;
    const Console* console;
    const char* simulatorIni;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"Rt61RandomFailures", &Rt61, "[Simulator]\r\nCards=4\r\nSeed=3\r\n[Faults]\r\nFailProbability=0.3\r\n"},
    {"Rt61SlowCalls", &Rt61, "[Simulator]\r\nCards=4\r\n[Faults]\r\nSlowCalls=*\r\nSlowCallMs=300\r\n"},
    {"Rt61OutOfTable", &Rt61,
     "[Simulator]\r\nCards=4\r\n[Faults]\r\nIrigStatus=7\r\nPllLocked=9\r\nIrigNowtime=nan\r\n"},
    {"Rt61EveryCallFails", &Rt61, "[Simulator]\r\nCards=4\r\n[Faults]\r\nFailCalls=*\r\n"},
    {"Rt60RandomFailures", &Rt60, "[Simulator]\r\nCards=4\r\nSeed=3\r\nFailRate=0.3\r\n"},
    {"Rt60SlowCalls", &Rt60, "[Simulator]\r\nCards=4\r\nSlowCalls=All\r\nSlowMs=300\r\n"},
    {"Rt60OutOfTable", &Rt60, "[Simulator]\r\nCards=4\r\nLockStatus=9\r\nIrigStatus=7\r\nLongText=All\r\n"},
    {"Rt60OddTexts", &Rt60,
     "[Simulator]\r\nCards=4\r\n[Card1]\r\nJunkText=All\r\n[Card2]\r\nEmptyText=All\r\n[Card3]\r\nLongText=All\r\n"},
    {"Rt60EveryCallFails", &Rt60, "[Simulator]\r\nCards=4\r\nFailCalls=All\r\n"},
};

class FaultInjection : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/faultsXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        fs::create_directories(folder / "SYSTEM" / "ERLOGS");
        fs::create_directories(folder / "run");
        fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    void Start(const Console& c) {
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
        const std::string program = (folder / c.program).string();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        const std::string err = (folder / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // Exit status, or -1 while still running after `limit`.
    int WaitExit(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        return -1;
    }

    std::string Log(const Console& c) const {
        const std::string inErlogs = Read(folder / "SYSTEM" / "ERLOGS" / c.logName);
        return inErlogs.empty() ? Read(folder / c.logName) : inErlogs;
    }

    fs::path folder;
    pid_t pid = -1;
    bool exited = false;
};

TEST_P(FaultInjection, ConsoleKeepsRunningAndEndsCleanly) {
    const Case& c = GetParam();
    const Console& console = *c.console;
    if (!fs::exists(fs::path(SUITE_BIN_DIR) / console.program) || !fs::exists(fs::path(SUITE_BIN_DIR) / console.library))
        GTEST_SKIP() << console.program << " or its library is not built";
    fs::copy_file(fs::path(SUITE_BIN_DIR) / console.program, folder / console.program);
    fs::copy_file(fs::path(SUITE_BIN_DIR) / console.library, folder / console.library);
    std::ofstream(folder / console.simulatorIni, std::ios::binary) << c.simulatorIni;
    // All four card windows were open at the last run.
    std::ostringstream positions;
    positions << "[Position Area Main]\r\nLeft=100\r\nTop=100\r\n";
    for (int i = 0; i < 4; ++i)
        positions << "[Card Position Area CardNum_" << i << "]\r\nCard " << i + 1 << "_left=" << 200 + 40 * i
                  << "\r\nCard " << i + 1 << "_top=" << 200 + 40 * i << "\r\nCard " << i + 1 << "_WasVisible=YES\r\n";
    std::ofstream(folder / console.positions, std::ios::binary) << positions.str();

    Start(console);
    const auto started = std::chrono::steady_clock::now() + 60s;
    while (Log(console).find("PROGRAM START") == std::string::npos && std::chrono::steady_clock::now() < started)
        std::this_thread::sleep_for(100ms);
    ASSERT_NE(Log(console).find("PROGRAM START"), std::string::npos) << Read(folder / "stderr.txt");

    // Several refresh periods and polls under the fault.
    EXPECT_EQ(WaitExit(5s), -1) << "ended by itself:\n" << Read(folder / "stderr.txt") << Log(console);
    ASSERT_FALSE(exited);
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(60s), 0) << Read(folder / "stderr.txt");

    const std::string log = Log(console);
    EXPECT_NE(log.find("------------------PROGRAM END--------------------"), std::string::npos) << log;
    const std::string stderrText = Read(folder / "stderr.txt");
    for (const char* report : {"runtime error", "AddressSanitizer", "LeakSanitizer", "ThreadSanitizer"})
        EXPECT_EQ(stderrText.find(report), std::string::npos) << stderrText;

    // The positions file is saved whole, and the windows that opened stayed open.
    const std::string pos = (folder / console.positions).string();
    EXPECT_EQ(inifile::SectionNames(pos),
              (std::vector<std::string>{"Position Area Main", "Card Position Area CardNum_0",
                                        "Card Position Area CardNum_1", "Card Position Area CardNum_2",
                                        "Card Position Area CardNum_3"}))
        << Read(pos);
}

INSTANTIATE_TEST_SUITE_P(Consoles, FaultInjection, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
