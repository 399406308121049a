// Both consoles on their simulators with four card windows open while the device library
// misbehaves: calls that fail at random, calls that take 300 ms, values outside every
// table, odd measurement texts.  The console must keep running, stay responsive to
// SIGTERM, save its files whole and end its log.  Under the sanitizer builds the same
// runs check for leaks and memory faults at exit.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "inhouse/IniProfile.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Consoles.h"
#include "testsupport/Files.h"

// The process environment, walked in Start to find the SUITE_ variables the child should not
// inherit.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testsupport::ReadFile;
using testsupport::WriteFile;

// One console's file names: program, device library, simulator settings, log and positions. The
// test folder holds all of them, and Log also looks under SYSTEM/ERLOGS.
struct Console {
    const char* program;
    const char* library;
    const char* simulatorIni;
    const char* logName;
    const char* positions;
};
// Program, library, simulator and positions names come from the shared testsupport tables, and
// only the log name is given here.
const Console Rt61{testsupport::kRt61Files.program, testsupport::kRt61Files.library,
                   testsupport::kRt61Files.simulatorIni, "Rt61App.Log", testsupport::kRt61Files.positions};
const Console Rt60{testsupport::kRt60Files.program, testsupport::kRt60Files.library,
                   testsupport::kRt60Files.simulatorIni, "Rt60PApp.Log", testsupport::kRt60Files.positions};

// One fault scenario. simulatorIni is the whole text written as the simulator's settings file, and
// the two consoles spell their fault keys differently.
struct Case {
    const char* name;
    const Console* console;
    const char* simulatorIni;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Every case asks for four cards, and each one is instantiated as its own test, named after the
// case.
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
    // ERLOGS is created because Log reads there first. The run folder, used as XDG_RUNTIME_DIR,
    // gets exactly owner_all permissions because replace clears the rest.
    void SetUp() override {
        fs::create_directories(folder / "SYSTEM" / "ERLOGS");
        fs::create_directories(folder / "run");
        fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    void Start(const Console& c) {
        testsupport::ChildOptions options;
        options.program = folder / c.program;
        options.folder = folder;
        // The console runs offscreen, with its dialogs answered automatically and logged to
        // dialogs.txt in the test folder.
        options.setEnvironment = {{"QT_QPA_PLATFORM", "offscreen"},
                                  {"SUITE_AUTO_DIALOGS", "1"},
                                  {"SUITE_DIALOG_LOG", (folder / "dialogs.txt").string()},
                                  {"XDG_RUNTIME_DIR", (folder / "run").string()}};
        // Every SUITE_ name found in this process's environment is listed for removal from the
        // child's environment.
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("SUITE_", 0) == 0) options.unsetEnvironment.push_back(v.substr(0, v.find('=')));
        }
        ASSERT_TRUE(console_.Start(options)) << console_.Error();
    }

    // Exit status, or -1 while still running after `limit`.
    int WaitExit(std::chrono::seconds limit) {
        // Wait gives an empty result while the child is still running at the limit, and this maps
        // that case to -1.
        const auto end = console_.Wait(limit);
        return end ? end->Status() : -1;
    }

    std::string Log(const Console& c) const {
        const std::string inErlogs = ReadFile(folder / "SYSTEM" / "ERLOGS" / c.logName);
        // Uses the ERLOGS log unless reading it gives empty text, and only then falls back to the
        // log in the folder itself.
        return inErlogs.empty() ? ReadFile(folder / c.logName) : inErlogs;
    }

    const testsupport::TempFolder temp{"faults"};
    const fs::path folder = temp.Path();
    testsupport::ChildProcess console_;
};

TEST_P(FaultInjection, ConsoleKeepsRunningAndEndsCleanly) {
    const Case& c = GetParam();
    const Console& console = *c.console;
    ASSERT_TRUE(fs::exists(fs::path(SUITE_BIN_DIR) / console.program) &&
                fs::exists(fs::path(SUITE_BIN_DIR) / console.library))
        << console.program << " or its library is not built";
    // The program and its library are copied side by side into the temp folder, the folder the
    // console is started in.
    fs::copy_file(fs::path(SUITE_BIN_DIR) / console.program, folder / console.program);
    fs::copy_file(fs::path(SUITE_BIN_DIR) / console.library, folder / console.library);
    WriteFile(folder / console.simulatorIni, c.simulatorIni);
    // All four card windows were open at the last run.
    std::ostringstream positions;
    // The main window sits at 100,100, and card i sits at 200+40i on both axes, so card 1 is at
    // 200 and card 4 at 320. Each card is marked as visible.
    positions << "[Position Area Main]\r\nLeft=100\r\nTop=100\r\n";
    for (int i = 0; i < 4; ++i)
        positions << "[Card Position Area CardNum_" << i << "]\r\nCard " << i + 1 << "_left=" << 200 + 40 * i
                  << "\r\nCard " << i + 1 << "_top=" << 200 + 40 * i << "\r\nCard " << i + 1 << "_WasVisible=YES\r\n";
    WriteFile(folder / console.positions, positions.str());

    Start(console);
    // The deadline is sixty seconds. The log is polled every 100 ms until the start banner appears
    // or the deadline passes.
    const auto started = std::chrono::steady_clock::now() + 60s;
    while (Log(console).find("PROGRAM START") == std::string::npos && std::chrono::steady_clock::now() < started)
        std::this_thread::sleep_for(100ms);
    ASSERT_NE(Log(console).find("PROGRAM START"), std::string::npos) << console_.Stderr();

    // Several refresh periods and polls under the fault.
    ASSERT_EQ(WaitExit(5s), -1) << "ended by itself:\n" << console_.Stderr() << Log(console);
    console_.Signal(SIGTERM);
    // SIGTERM must end the console within sixty seconds with exit status 0.
    EXPECT_EQ(WaitExit(60s), 0) << console_.Stderr();

    const std::string log = Log(console);
    EXPECT_NE(log.find("------------------PROGRAM END--------------------"), std::string::npos) << log;
    const std::string stderrText = console_.Stderr();
    // Any sanitizer or runtime-error report in stderr fails the test, even after a clean exit
    // status.
    for (const char* report : {"runtime error", "AddressSanitizer", "LeakSanitizer", "ThreadSanitizer"})
        EXPECT_EQ(stderrText.find(report), std::string::npos) << stderrText;

    // The positions file is saved whole, and the windows that opened stayed open.
    const std::string pos = (folder / console.positions).string();
    // The section names are compared in order, so a truncated file, a lost card window or an extra
    // section all fail.
    EXPECT_EQ(
        inhouse::inifile::SectionNames(pos),
        (std::vector<std::string>{"Position Area Main", "Card Position Area CardNum_0", "Card Position Area CardNum_1",
                                  "Card Position Area CardNum_2", "Card Position Area CardNum_3"}))
        << ReadFile(pos);
}

// Each instantiated test takes its name from its case's name.
INSTANTIATE_TEST_SUITE_P(Consoles, FaultInjection, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
