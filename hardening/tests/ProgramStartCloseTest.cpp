// The real programs started in a folder of their own, where the operator's environment
// is hostile: no lock of the user's own can be had, a FIFO or a folder sits at a file
// name read at start, or the device library answers every call slowly.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/Files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ReadFile;
using testsupport::WriteFile;

struct Program {
    const char* name;
    const char* library;       // the card library copied into the start-up folder ("" for none)
    const char* simulatorIni;  // its settings file
    const char* logName;
    const char* lockName;  // the guard's lock file in a shared folder, without the user prefix
};
const Program Rt61{"Rt61P", "RT61DLL.so", "RT61SIM.INI", "Rt61App.Log", "Protect_Rt61App.lock"};
const Program Rt60{"Rt60P", "RT63DLL.so", "RT63SIM.INI", "Rt60PApp.Log", "Protect_Rt60PApp.lock"};
const Program Sniffer{"Slotscan", "", "", "Slotscan_1430.Log", "Protect_Slotscan_1430.lock"};

void PrintTo(const Program* p, std::ostream* os) { *os << p->name; }

std::string PositionsWithAllWindowsOpen() {
    std::ostringstream text;
    text << "[Position Area Main]\r\nLeft=100\r\nTop=100\r\n";
    for (int i = 0; i < 4; ++i)
        text << "[Card Position Area CardNum_" << i << "]\r\nCard " << i + 1 << "_left=200\r\nCard " << i + 1
             << "_top=200\r\nCard " << i + 1 << "_WasVisible=YES\r\n";
    return text.str();
}

class ProgramRun {
public:
    explicit ProgramRun(const Program& p) : program(p) {
        fs::create_directories(folder / "run");
        fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
        if (*p.library) fs::copy_file(fs::path(SUITE_BIN_DIR) / p.library, folder / p.library);
    }

    bool Built() const {
        return fs::exists(fs::path(SUITE_BIN_DIR) / program.name) &&
               (!*program.library || fs::exists(fs::path(SUITE_BIN_DIR) / program.library));
    }

    bool Start(std::vector<std::pair<std::string, std::string>> environment = {}, std::vector<std::string> unset = {}) {
        testsupport::ChildOptions options;
        options.program = fs::path(SUITE_BIN_DIR) / program.name;
        options.folder = folder.Path();
        options.setEnvironment = {{"QT_QPA_PLATFORM", "offscreen"},
                                  {"SUITE_AUTO_DIALOGS", "1"},
                                  {"SUITE_DIALOG_LOG", (folder / "dialogs.txt").string()}};
        // A private runtime folder of its own, unless the test takes it away.
        if (std::find(unset.begin(), unset.end(), "XDG_RUNTIME_DIR") == unset.end())
            options.setEnvironment.emplace_back("XDG_RUNTIME_DIR", (folder / "run").string());
        for (auto& e : environment) options.setEnvironment.push_back(e);
        options.unsetEnvironment = std::move(unset);
        return child.Start(options);
    }

    // The log, read only while it is a regular file (a FIFO there must not hang the test).
    std::string Log() const {
        const fs::path log = folder / program.logName;
        return fs::is_regular_file(log) ? ReadFile(log) : std::string();
    }

    bool WaitForLog(const std::string& text, std::chrono::seconds limit = 30s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (Log().find(text) != std::string::npos) return true;
            if (!child.Running()) return false;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    std::string Dialogs() const { return ReadFile(folder / "dialogs.txt"); }

    const Program& program;
    testsupport::TempFolder folder{"startclose"};
    testsupport::ChildProcess child;
};

// ---- One copy per user: the guard never fails open ---------------------------------

// No runtime folder; the shared temporary name is taken (here: a plain file); the lock
// file in the start-up folder is a folder. No lock can be had, so the program must not
// run, and must say why in the box and on standard error without touching its log.
class NoLockAnywhere : public ::testing::TestWithParam<const Program*> {};

TEST_P(NoLockAnywhere, RefusesToRunAndSaysWhy) {
    ProgramRun run(*GetParam());
    ASSERT_TRUE(run.Built()) << run.program.name << " is not built";
    fs::create_directories(run.folder / "tmp");
    ASSERT_TRUE(WriteFile(run.folder / "tmp" / ("rtsuite-" + std::to_string(geteuid())), ""));
    const std::string lockFile = "." + std::to_string(geteuid()) + "." + run.program.lockName;
    fs::create_directories(run.folder / lockFile);

    ASSERT_TRUE(run.Start({{"TMPDIR", (run.folder / "tmp").string()}}, {"XDG_RUNTIME_DIR"})) << run.child.Error();
    const auto end = run.child.Wait(30s);
    ASSERT_TRUE(end) << "still running without a lock";
    EXPECT_EQ(end->Status(), 1);

    const std::string dialogs = run.Dialogs();
    EXPECT_NE(dialogs.find("[RUN FAIL] CANNOT MAKE SURE THE PROGRAM RUNS ONLY ONCE."), std::string::npos) << dialogs;
    EXPECT_NE(dialogs.find(lockFile + " is not a regular file"), std::string::npos) << dialogs;
    const std::string err = run.child.Stderr();
    EXPECT_NE(err.find("CANNOT MAKE SURE THE PROGRAM RUNS ONLY ONCE."), std::string::npos) << err;
    EXPECT_NE(err.find("rtsuite-" + std::to_string(geteuid()) + " is not a folder"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(run.folder / run.program.logName)) << "the log was started";
}

INSTANTIATE_TEST_SUITE_P(Programs, NoLockAnywhere, ::testing::Values(&Rt61, &Rt60, &Sniffer),
                         [](const auto& test) { return std::string(test.param->name); });

// Another user created the shared temporary name first: the guard falls back to the
// start-up folder, so the console runs and a second copy there is still turned away.
TEST(ForeignTemporaryLockFolder, ConsoleRunsOnceFromItsStartupFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
    ProgramRun first(Rt61);
    ASSERT_TRUE(first.Built()) << "Rt61P is not built";
    const fs::path foreign = first.folder / "tmp" / ("rtsuite-" + std::to_string(geteuid()));
    fs::create_directories(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    const std::vector<std::pair<std::string, std::string>> env = {{"TMPDIR", (first.folder / "tmp").string()}};

    ASSERT_TRUE(first.Start(env, {"XDG_RUNTIME_DIR"}));
    ASSERT_TRUE(first.WaitForLog("Found 2 in the machine.")) << first.child.Stderr();
    EXPECT_TRUE(fs::is_regular_file(first.folder / ("." + std::to_string(geteuid()) + "." + Rt61.lockName)));
    EXPECT_TRUE(fs::is_empty(foreign)) << "the lock went into the other user's folder";

    testsupport::ChildProcess second;
    testsupport::ChildOptions options;
    options.program = fs::path(SUITE_BIN_DIR) / Rt61.name;
    options.folder = first.folder.Path();
    options.setEnvironment = {{"QT_QPA_PLATFORM", "offscreen"},
                              {"SUITE_AUTO_DIALOGS", "1"},
                              {"SUITE_DIALOG_LOG", (first.folder / "dialogs.txt").string()},
                              env[0]};
    options.unsetEnvironment = {"XDG_RUNTIME_DIR"};
    ASSERT_TRUE(second.Start(options));
    const auto secondEnd = second.Wait(30s);
    ASSERT_TRUE(secondEnd);
    EXPECT_EQ(secondEnd->Status(), 1);
    EXPECT_NE(first.Dialogs().find("[RUN FAIL] ALREADY HAVE THE PROGRAM RUNNING.  KILL IT FIRST!"), std::string::npos)
        << first.Dialogs();

    ASSERT_TRUE(first.child.Running()) << "the first copy is unaffected";
    first.child.Signal(SIGTERM);
    const auto end = first.child.Wait(30s);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->Status(), 0);
}

// ---- Start-up files that are not regular files -------------------------------------

enum class Plant { Fifo, Folder };

struct StartupFileCase {
    const char* label;
    const Program* program;
    const char* fileName;
    Plant plant;
    const char* expectedLine;  // in the log, or on standard error when the log itself is planted
};

void PrintTo(const StartupFileCase& c, std::ostream* os) { *os << c.label; }

const StartupFileCase kStartupFiles[] = {
    {"Rt61Configuration", &Rt61, "RT61CFG.CFG", Plant::Fifo, "CONFIGURATION FILE NOT READ"},
    {"Rt61ConfigurationFolder", &Rt61, "RT61CFG.CFG", Plant::Folder, "CONFIGURATION FILE NOT READ"},
    {"Rt61Positions", &Rt61, "Rt61Last.pos", Plant::Fifo, "POSITIONS FILE NOT READ"},
    {"Rt61SimulatorSettings", &Rt61, "RT61SIM.INI", Plant::Fifo, "Found 2 in the machine."},
    {"Rt61Library", &Rt61, "RT61DLL.so", Plant::Fifo, "RT61DLL.so: not a regular file"},
    {"Rt61Log", &Rt61, "Rt61App.Log", Plant::Fifo, "the log could not be opened"},
    {"Rt60Configuration", &Rt60, "RT60PCFG.CFG", Plant::Fifo, "CONFIGURATION FILE NOT READ"},
    {"Rt60Positions", &Rt60, "Rt63Last.pos", Plant::Fifo, "POSITIONS FILE NOT READ"},
    {"Rt60SimulatorSettings", &Rt60, "RT63SIM.INI", Plant::Fifo, "Found 2 in the machine."},
    {"Rt60Library", &Rt60, "RT63DLL.so", Plant::Fifo, "RT63DLL.so: not a regular file"},
    {"Rt60Log", &Rt60, "Rt60PApp.Log", Plant::Fifo, "the log could not be opened"},
    // Logged once its window shows, so its signal handlers are in place by then.
    {"SnifferSimulatedBus", &Sniffer, "SimulatedPciBus.txt", Plant::Fifo, "is a FIFO, not a file"},
    {"SnifferLog", &Sniffer, "Slotscan_1430.Log", Plant::Fifo, "the log could not be opened"},
};

class StartupFileNotRegular : public ::testing::TestWithParam<StartupFileCase> {};

// The program starts at once as if the file were unreadable, and a SIGTERM ends it
// cleanly (a program stuck in an open of a FIFO would ignore it and never show a window).
TEST_P(StartupFileNotRegular, StartsAtOnceAndEndsOnSigterm) {
    const StartupFileCase& c = GetParam();
    ProgramRun run(*c.program);
    ASSERT_TRUE(run.Built()) << c.program->name << " is not built";
    if (*c.program->simulatorIni) {
        ASSERT_TRUE(WriteFile(run.folder / c.program->simulatorIni, "[Simulator]\r\nCards=2\r\n"));
    }
    const fs::path planted = run.folder / c.fileName;
    fs::remove(planted);
    if (c.plant == Plant::Fifo) {
        ASSERT_EQ(::mkfifo(planted.c_str(), 0644), 0);
    } else {
        fs::create_directories(planted);
    }
    const bool logPlanted = std::string(c.fileName) == c.program->logName;

    ASSERT_TRUE(run.Start()) << run.child.Error();
    if (logPlanted) {
        // No log to watch: the line on standard error says the program got past it.
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (run.child.Stderr().find(c.expectedLine) == std::string::npos && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(100ms);
        EXPECT_NE(run.child.Stderr().find(c.expectedLine), std::string::npos) << run.child.Stderr();
        std::this_thread::sleep_for(1s);  // on to its window
    } else {
        ASSERT_TRUE(run.WaitForLog("PROGRAM START")) << run.child.Stderr();
        EXPECT_TRUE(run.WaitForLog(c.expectedLine, 10s)) << run.Log();
    }
    ASSERT_TRUE(run.child.Running()) << run.child.Stderr();
    run.child.Signal(SIGTERM);
    const auto end = run.child.Wait(30s);
    ASSERT_TRUE(end) << "deaf to SIGTERM";
    EXPECT_EQ(end->Status(), 0) << run.child.Stderr();
    if (!logPlanted) {
        EXPECT_NE(run.Log().find("PROGRAM END"), std::string::npos) << run.Log();
    }
    if (c.plant == Plant::Fifo) {
        struct stat st {};
        ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, StartupFileNotRegular, ::testing::ValuesIn(kStartupFiles),
                         [](const auto& test) { return std::string(test.param.label); });

// ---- A slow device library at the close ---------------------------------------------

struct SlowCase {
    const char* label;
    const Program* program;
    const char* simulatorIni;  // every call takes 1 s
    const char* configName;
    const char* positionsName;
};

void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.label; }

const SlowCase kSlowCases[] = {
    {"Rt61", &Rt61, "[Simulator]\r\nCards=4\r\n[Faults]\r\nSlowCalls=*\r\nSlowCallMs=1000\r\n", "RT61CFG.CFG",
     "Rt61Last.pos"},
    {"Rt60", &Rt60, "[Simulator]\r\nCards=4\r\nSlowCalls=All\r\nSlowMs=1000\r\n", "RT60PCFG.CFG", "Rt63Last.pos"},
};

class SlowLibraryClose : public ::testing::TestWithParam<SlowCase> {};

// Four card windows reopen at start (dozens of 1 s calls), so the SIGTERM lands while
// the start-up, the refresh or the poll threads are inside device calls. Only the calls
// in flight and the library's close may delay the end: the files are saved, the log
// ends and the program exits well before the remaining calls could have run.
TEST_P(SlowLibraryClose, SigtermSavesAndEndsWithoutTheRemainingCalls) {
    const SlowCase& c = GetParam();
    ProgramRun run(*c.program);
    ASSERT_TRUE(run.Built()) << c.program->name << " is not built";
    ASSERT_TRUE(WriteFile(run.folder / c.program->simulatorIni, c.simulatorIni));
    ASSERT_TRUE(WriteFile(run.folder / c.positionsName, PositionsWithAllWindowsOpen()));

    ASSERT_TRUE(run.Start()) << run.child.Error();
    ASSERT_TRUE(run.WaitForLog("Found 4 in the machine.", 60s)) << run.child.Stderr();
    std::this_thread::sleep_for(4s);
    ASSERT_TRUE(run.child.Running());
    const auto sent = std::chrono::steady_clock::now();
    run.child.Signal(SIGTERM);
    const auto end = run.child.Wait(60s);
    const auto took = std::chrono::steady_clock::now() - sent;
    ASSERT_TRUE(end) << "still closing after 60 s";
    EXPECT_EQ(end->Status(), 0) << run.child.Stderr();
    // The calls in flight (1 s each) plus the close call; without the stop the remaining
    // start-up and refresh calls took 20 s and more.
    EXPECT_LT(took, 10s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

    const std::string log = run.Log();
    EXPECT_NE(log.find("------------------PROGRAM END--------------------"), std::string::npos) << log;
    const std::string config = ReadFile(run.folder / c.configName);
    EXPECT_EQ(config.find("[CommonArea]"), 0u) << config;
    EXPECT_NE(config.find("[IRIG_3]"), std::string::npos) << config;
    const std::string positions = ReadFile(run.folder / c.positionsName);
    EXPECT_NE(positions.find("[Card Position Area CardNum_3]"), std::string::npos) << positions;
    const std::string err = run.child.Stderr();
    for (const char* report : {"runtime error", "AddressSanitizer", "LeakSanitizer", "ThreadSanitizer"})
        EXPECT_EQ(err.find(report), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Consoles, SlowLibraryClose, ::testing::ValuesIn(kSlowCases),
                         [](const auto& test) { return std::string(test.param.label); });

// A call that hangs (20 s here; never, on a station) must not hold the close: the files
// are written at once, the call gets 2 s, then the program ends with a line naming it,
// without closing the library under it.
TEST(HungDeviceCall, TheCloseEndsWithoutItAndNamesIt) {
    ProgramRun run(Rt60);
    ASSERT_TRUE(run.Built()) << "Rt60P is not built";
    // The history's reader asks the lock status every second, window or not.
    ASSERT_TRUE(WriteFile(run.folder / "RT63SIM.INI",
                          "[Simulator]\r\nCards=1\r\nSlowCalls=Rt63ApiGetBitsyncStatus\r\nSlowMs=20000\r\n"));
    ASSERT_TRUE(run.Start()) << run.child.Error();
    ASSERT_TRUE(run.WaitForLog("Found 1 in the machine.", 60s)) << run.child.Stderr();
    std::this_thread::sleep_for(3s);  // the reader is inside the slow call by now
    ASSERT_TRUE(run.child.Running());
    const auto sent = std::chrono::steady_clock::now();
    run.child.Signal(SIGTERM);
    const auto end = run.child.Wait(30s);
    const auto took = std::chrono::steady_clock::now() - sent;
    ASSERT_TRUE(end) << "still closing after 30 s";
    EXPECT_EQ(end->Status(), 0) << run.child.Stderr();
    EXPECT_LT(took, 5s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    const std::string log = run.Log();
    const auto named = log.find("DEVICE CALL Rt63ApiGetBitsyncStatus DID NOT RETURN");
    const auto ended = log.find("------------------PROGRAM END--------------------");
    ASSERT_NE(named, std::string::npos) << log;
    ASSERT_NE(ended, std::string::npos) << log;
    EXPECT_LT(named, ended);
    EXPECT_EQ(ReadFile(run.folder / "RT60PCFG.CFG").find("[CommonArea]"), 0u);
    EXPECT_NE(ReadFile(run.folder / "Rt63Last.pos").find("[Position Area Main]"), std::string::npos);
}

}  // namespace
