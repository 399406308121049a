// How the programs start and end on a real display: every end is a clean end (any
// termination signal, a lost X server), boxes never end a program, one copy per folder
// whatever the environment, file dialogs never hang on special files.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

#include "desktop/XDesktop.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using desktop::Program;
using desktop::ProgramSpec;
using desktop::XDesktop;

namespace {

// A program with the files its clean end leaves (empty: none of that kind).
struct Case {
    const char* name;
    ProgramSpec spec;
    std::vector<std::string> arguments;  // written as small logs before the start
    const char* simulatorIni;            // written before the start
    const char* log;                     // relative to the start-up folder
    const char* positions;
    const char* configuration;
};

const Case kRt61{
    "Rt61P", {"Rt61P", {"RT61DLL.so"}}, {}, "RT61SIM.INI", "SYSTEM/ERLOGS/Rt61App.Log", "Rt61Last.pos", "RT61CFG.CFG"};
const Case kRt60{"Rt60P",       {"Rt60P", {"RT63DLL.so"}},    {},
                 "RT63SIM.INI", "SYSTEM/ERLOGS/Rt60PApp.Log", "Rt63Last.pos",
                 "RT60PCFG.CFG"};
const Case kSlotscan{"Slotscan",
                     {"Slotscan", {"Logpane", SUITE_SOURCE_DIR "/pci-driver/examples/SimulatedPciBus.txt"}},
                     {},
                     "",
                     "Slotscan_1430.Log",
                     "",
                     ""};
// Shows a log that is there from the start (relative to its start-up folder).
const Case kLogpane{"Logpane", {"Logpane", {}}, {"shown.Log"}, "", "", "", ""};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void Prepare(Program& p, const Case& c) {
    for (const std::string& shown : c.arguments)
        testsupport::WriteFile(p.File(shown), "000000  001:00:00:00.000000  a line\r\n");
    if (std::string(c.simulatorIni).empty()) return;
    fs::create_directories(p.File("SYSTEM/ERLOGS"));
    testsupport::WriteFile(p.File(c.simulatorIni), "[Simulator]\r\nCards=2\r\nSeed=7\r\n");
}

// The end a program's close leaves: its end banner and whole files.
void ExpectFilesOfACleanEnd(Program& p, const Case& c) {
    if (*c.log) {
        const std::string log = testsupport::ReadFile(p.File(c.log));
        EXPECT_NE(log.find("PROGRAM END"), std::string::npos) << log;
    }
    for (const char* name : {c.positions, c.configuration}) {
        if (!*name) continue;
        const std::string text = testsupport::ReadFile(p.File(name));
        EXPECT_TRUE(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") << name << " not written whole";
    }
}

class Lifecycle : public ::testing::Test {
protected:
    void StartDesktop() {
        desk_ = std::make_unique<XDesktop>();
        ASSERT_TRUE(desk_->Ready()) << desk_->Problem();
    }
    Program& Make(const Case& c) {
        programs_.push_back(std::make_unique<Program>(c.spec, c.arguments));
        Prepare(*programs_.back(), c);
        return *programs_.back();
    }
    void TearDown() override {
        if (HasFailure() && desk_ && desk_->Ready()) desk_->Screenshot(desktop::ArtifactFolder() / "screen.png");
        for (auto& p : programs_) {
            if (HasFailure()) p->KeepFolder();
            if (p->Process().Running()) p->Process().Kill();
        }
    }
    // Started, with its main window (and a remembered card window's) on the screen.
    void StartAndWait(Program& p, std::size_t windows = 1) {
        ASSERT_TRUE(p.Start(desk_.get())) << p.Process().Error();
        ASSERT_GE(desk_->WindowsOf(p.Pid(), windows).size(), windows) << p.Process().Stderr();
        std::this_thread::sleep_for(500ms);
    }

    // File > the `entry`-th item of the console's main window, and the dialog it opens.
    std::optional<desktop::Window> OpenFromFileMenu(Program& p, int entry, const std::string& title) {
        const auto main = desk_->WaitForWindow(p.Pid(), "Ver ");
        if (!main) return std::nullopt;
        FileMenuEntry(*desk_, *main, entry);
        return desk_->WaitForWindow(p.Pid(), title);
    }

    std::unique_ptr<XDesktop> desk_;
    std::vector<std::unique_ptr<Program>> programs_;
};

// --- Every termination signal closes every program as its close box does. ---

struct SignalCase {
    Case program;
    int signal;
    const char* signalName;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.program.name << " " << c.signalName; }

class EachSignal : public Lifecycle, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(EachSignal, EndsWithExit0TheEndBannerAndTheFiles) {
    const SignalCase& c = GetParam();
    StartDesktop();
    Program& p = Make(c.program);
    StartAndWait(p);
    ASSERT_TRUE(p.Process().Signal(c.signal));
    const auto end = p.Process().Wait(20s);
    ASSERT_TRUE(end) << "still running after " << c.signalName;
    EXPECT_EQ(end->Status(), 0) << p.Process().Stderr();
    ExpectFilesOfACleanEnd(p, c.program);
}

const SignalCase kSignalCases[] = {
    {kRt61, SIGHUP, "SIGHUP"},       {kRt61, SIGQUIT, "SIGQUIT"},  {kRt61, SIGINT, "SIGINT"},
    {kRt60, SIGHUP, "SIGHUP"},       {kRt60, SIGQUIT, "SIGQUIT"},  {kSlotscan, SIGHUP, "SIGHUP"},
    {kSlotscan, SIGQUIT, "SIGQUIT"}, {kLogpane, SIGHUP, "SIGHUP"}, {kLogpane, SIGQUIT, "SIGQUIT"},
};

INSTANTIATE_TEST_SUITE_P(Programs, EachSignal, ::testing::ValuesIn(kSignalCases), [](const auto& testInfo) {
    return std::string(testInfo.param.program.name) + "_" + testInfo.param.signalName;
});

// A signal while the program is still starting, its toolkit's threads just made (any
// of them may be the one the kernel hands a process's signal to), waits for the close
// instead of ending the process.
class EarlySignal : public Lifecycle, public ::testing::WithParamInterface<Case> {};

std::size_t ThreadCount(int pid) {
    std::error_code error;
    std::size_t count = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", error), end; !error && it != end;
         it.increment(error))
        ++count;
    return count;
}

TEST_P(EarlySignal, SentOnceItsFirstThreadsRunStillEndsCleanly) {
    const Case& c = GetParam();
    StartDesktop();
    for (int delayMs : {0, 5, 15, 30, 60}) {
        SCOPED_TRACE(delayMs);
        Program& p = Make(c);
        ASSERT_TRUE(p.Start(desk_.get())) << p.Process().Error();
        for (int i = 0; i < 20000 && ThreadCount(p.Pid()) < 2 && p.Process().Running(); ++i)
            std::this_thread::sleep_for(100us);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ASSERT_TRUE(p.Process().Signal(SIGTERM));
        const auto end = p.Process().Wait(30s);
        ASSERT_TRUE(end) << "still running";
        EXPECT_EQ(end->Status(), 0) << p.Process().Stderr();
        // A log that was started was ended.
        if (*c.log && fs::exists(p.File(c.log))) {
            const std::string log = testsupport::ReadFile(p.File(c.log));
            EXPECT_TRUE(log.empty() || log.find("PROGRAM END") != std::string::npos) << log;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, EarlySignal, ::testing::Values(kRt61, kSlotscan, kLogpane),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- The X server dies under the program: the same close, exit 0. ---

class LostDisplay : public Lifecycle, public ::testing::WithParamInterface<Case> {};

TEST_P(LostDisplay, RunsTheCloseAndExits0) {
    const Case& c = GetParam();
    StartDesktop();
    Program& p = Make(c);
    StartAndWait(p);
    desk_->KillServer();
    const auto end = p.Process().Wait(20s);
    ASSERT_TRUE(end) << "still running without its display";
    EXPECT_EQ(end->Status(), 0) << p.Process().Stderr();
    ExpectFilesOfACleanEnd(p, c);
}

INSTANTIATE_TEST_SUITE_P(Programs, LostDisplay, ::testing::Values(kRt61, kRt60, kSlotscan, kLogpane),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- One copy per start-up folder, whatever the second one's environment. ---

TEST_F(Lifecycle, ASecondCopyInTheSameFolderWithAnotherEnvironmentRefuses) {
    StartDesktop();
    Program& first = Make(kRt61);
    StartAndWait(first);
    // The same program in the same folder, with its own runtime and temporary folders.
    Program second(kRt61.spec);
    fs::create_directories(second.File("run"));
    fs::permissions(second.File("run"), fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(second.File("tmp"));
    testsupport::ChildOptions options;
    options.program = first.Folder() / "Rt61P";
    options.folder = first.Folder();
    options.unsetEnvironment = {"QT_QPA_PLATFORM", "SUITE_AUTO_DIALOGS", "SUITE_DIALOG_LOG", "WAYLAND_DISPLAY"};
    options.setEnvironment = {{"XDG_RUNTIME_DIR", second.File("run").string()},
                              {"TMPDIR", second.File("tmp").string()},
                              {"HOME", second.Folder().string()},
                              {"DISPLAY", desk_->Display()}};
    testsupport::ChildProcess copy;
    ASSERT_TRUE(copy.Start(options)) << copy.Error();
    const auto box = desk_->WaitForWindow(copy.Pid(), "RUN FAIL");
    ASSERT_TRUE(box) << copy.Stderr();
    desk_->Key(*box, "Return");
    const auto end = copy.Wait(20s);
    ASSERT_TRUE(end) << "the second copy still runs";
    EXPECT_EQ(end->Status(), 1);
    EXPECT_TRUE(first.Process().Running()) << "the first copy ended";
    const auto firstEnd = first.Terminate();
    ASSERT_TRUE(firstEnd);
    EXPECT_EQ(firstEnd->Status(), 0);
    ExpectFilesOfACleanEnd(first, kRt61);
}

// --- A box after a file dialog: closing it leaves the program running. ---

void Type(const XDesktop& desk, const desktop::Window& w, const std::string& text) {
    desk.Run("xdotool", {"windowactivate", "--sync", w.id, "type", "--delay", "40", text});
}

TEST_F(Lifecycle, TheBoxAfterAFailedSaveAsLeavesRt61PRunning) {
    StartDesktop();
    Program& p = Make(kRt61);
    StartAndWait(p);
    const auto dialog = OpenFromFileMenu(p, 1, "Save File");
    ASSERT_TRUE(dialog) << "no Save As dialog";
    desk_->Key(*dialog, "ctrl+a");
    Type(*desk_, *dialog, p.File("no-such-folder/SETUP.CFG").string());
    desk_->Key(*dialog, "Return");
    const auto box = desk_->WaitForWindow(p.Pid(), "SAVE FAILED");
    ASSERT_TRUE(box) << "no SAVE FAILED box";
    desk_->Key(*box, "Return");
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(p.Process().Running()) << "the box ended the program: " << p.Process().Stderr();
    const auto end = p.Terminate();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->Status(), 0);
    ExpectFilesOfACleanEnd(p, kRt61);
}

// --- File dialogs read no special file and write nothing outside the start-up folder. ---

TEST_F(Lifecycle, ProcAndSysTypedInTheRecallDialogKeepItResponsive) {
    StartDesktop();
    Program& p = Make(kRt61);
    StartAndWait(p);
    for (const char* folder : {"/proc/", "/sys/", "/dev/"}) {
        SCOPED_TRACE(folder);
        const auto dialog = OpenFromFileMenu(p, 2, "Open File");
        ASSERT_TRUE(dialog) << "no Recall dialog";
        desk_->Key(*dialog, "ctrl+a");
        Type(*desk_, *dialog, folder);
        desk_->Key(*dialog, "Return");  // into the folder: its listing
        std::this_thread::sleep_for(2s);
        // A dialog whose thread hangs never takes the Escape (the first may only close
        // the name completer's list).
        bool gone = false;
        for (int i = 0; i < 50 && !gone; ++i) {
            if (i % 10 == 0) desk_->Key(*dialog, "Escape");
            std::this_thread::sleep_for(100ms);
            gone = desk_->WindowsOf(p.Pid(), 1, 0s).size() == 1;
        }
        std::string left;
        for (const auto& w : desk_->WindowsOf(p.Pid(), 1, 0s)) left += w.title + "; ";
        ASSERT_TRUE(gone) << "the dialog stopped answering: " << left;
    }
    const auto end = p.Terminate();
    ASSERT_TRUE(end) << "still running after SIGTERM";
    EXPECT_EQ(end->Status(), 0);
    EXPECT_FALSE(fs::exists(p.File(".config"))) << "a dialog wrote into the home folder";
}

// --- A launcher's refusal is shown in a box, not only on stderr. ---

class LaunchRefusal : public Lifecycle, public ::testing::WithParamInterface<Case> {};

TEST_P(LaunchRefusal, ShowsTheReasonInABoxAndStartsNothing) {
    const Case& c = GetParam();
    StartDesktop();
    Program& p = Make(c);
    const std::string reason = "/home/u/.local/share/telemetry-suite must be a folder of this user";
    ASSERT_TRUE(p.Start(desk_.get(), {{"SUITE_LAUNCH_REFUSED", reason}})) << p.Process().Error();
    const auto box = desk_->WaitForWindow(p.Pid(), "RUN FAIL");
    ASSERT_TRUE(box) << p.Process().Stderr();
    EXPECT_EQ(desk_->WindowsOf(p.Pid(), 1).size(), 1u) << "only the box";
    EXPECT_GT(box->client.width, 400) << "the reason needs room";
    desk_->Screenshot(desktop::ArtifactFolder() / "launch-refusal.png");
    desk_->Key(*box, "Return");
    const auto end = p.Process().Wait(20s);
    ASSERT_TRUE(end) << "still running after the box";
    EXPECT_EQ(end->Status(), 1);
    if (*c.log) {
        EXPECT_FALSE(fs::exists(p.File(c.log))) << "the program started";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, LaunchRefusal, ::testing::Values(kRt61, kSlotscan),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
