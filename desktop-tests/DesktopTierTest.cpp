// The programs on a real X display with a reparenting window manager: what offscreen
// cannot show (frames, nested dialog loops, signals during dialogs, the screen's size).
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <ostream>
#include <thread>

#include "desktop/XDesktop.h"
#include "testsupport/Consoles.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using desktop::IniValue;
using desktop::Program;
using desktop::ProgramSpec;
using desktop::XDesktop;

namespace {

const ProgramSpec kRt61 = desktop::ConsoleSpec(testsupport::kRt61Files);
const ProgramSpec kRt60 = desktop::ConsoleSpec(testsupport::kRt60Files);
const ProgramSpec kSlotscan{"Slotscan", {"Logpane", SUITE_SOURCE_DIR "/pci-driver/examples/SimulatedPciBus.txt"}};
const ProgramSpec kLogpane{"Logpane", {}};

struct Console {
    const char* name;
    ProgramSpec spec;
    const char* simulatorIni;
    const char* log;  // relative to the start-up folder
    const char* positions;
    const char* configuration;
};
const Console kConsoles[] = {
    {"Rt61P", kRt61, testsupport::kRt61Files.simulatorIni, testsupport::kRt61Files.log,
     testsupport::kRt61Files.positions, testsupport::kRt61Files.configuration},
    {"Rt60P", kRt60, testsupport::kRt60Files.simulatorIni, testsupport::kRt60Files.log,
     testsupport::kRt60Files.positions, testsupport::kRt60Files.configuration},
};

void PrintTo(const Console& c, std::ostream* os) { *os << c.name; }

void Prepare(Program& p, const Console& c) {
    fs::create_directories(p.File("SYSTEM/ERLOGS"));
    testsupport::WriteFile(p.File(c.simulatorIni), "[Simulator]\r\nCards=2\r\nSeed=7\r\n");
}

// A window's remembered place as the positions file has it.
struct Place {
    std::string left, top;
    bool operator==(const Place&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Place& p) { return os << p.left << "," << p.top; }

// A file written whole: it ends with its line end and no write-beside copy is left.
void ExpectWholeFile(const fs::path& file) {
    const std::string text = testsupport::ReadFile(file);
    EXPECT_FALSE(text.empty()) << file;
    EXPECT_TRUE(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") << file;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(e.path().string().find(".new"), std::string::npos) << e.path();
}

class Desktop : public ::testing::Test {
protected:
    void StartDesktop(int width = 1280, int height = 1024) {
        desk_ = std::make_unique<XDesktop>(width, height);
        ASSERT_TRUE(desk_->Ready()) << desk_->Problem();
    }
    void TearDown() override {
        if (HasFailure() && desk_ && desk_->Ready()) desk_->Screenshot(desktop::ArtifactFolder() / "screen.png");
        for (Program* p : programs_)
            if (HasFailure()) p->KeepFolder();
    }
    void Keep(Program& p) { programs_.push_back(&p); }

    std::unique_ptr<XDesktop> desk_;
    std::vector<Program*> programs_;
};

}  // namespace

// --- Without a display: one plain line and exit 1, not Qt's abort. ---

void PrintTo(const ProgramSpec& spec, std::ostream* os) { *os << spec.program; }

class NoDisplay : public ::testing::TestWithParam<ProgramSpec> {};

TEST_P(NoDisplay, SaysSoInOneLineAndExits1) {
    const ProgramSpec& spec = GetParam();
    Program p(spec);
    ASSERT_TRUE(p.Start(nullptr)) << p.Process().Error();
    const auto end = p.Process().Wait(30s);
    ASSERT_TRUE(end) << "still running without a display";
    EXPECT_EQ(end->Status(), 1);
    EXPECT_EQ(p.Process().Stderr(),
              spec.program + ": needs a graphical display (DISPLAY/WAYLAND_DISPLAY not set or not reachable)\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, NoDisplay, ::testing::Values(kSlotscan, kRt61, kRt60, kLogpane),
                         [](const auto& testInfo) { return testInfo.param.program; });

// --- The sniffer on a small screen. ---

TEST_F(Desktop, SnifferOpensWhollyOnA1024x768Screen) {
    StartDesktop(1024, 768);
    Program p(kSlotscan);
    Keep(p);
    ASSERT_TRUE(p.Start(desk_.get())) << p.Process().Error();
    const auto windows = desk_->WindowsOf(p.Pid());
    ASSERT_FALSE(windows.empty()) << p.Process().Stderr();
    for (const auto& w : windows) {
        EXPECT_GE(w.frame.x, 0) << w.title;
        EXPECT_GE(w.frame.y, 0) << w.title;
        EXPECT_LE(w.frame.x + w.frame.width, 1024) << w.title;
        EXPECT_LE(w.frame.y + w.frame.height, 768) << w.title;
    }
    const auto end = p.Terminate();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->Status(), 0);
}

// --- Remembered places over three start/stop cycles. ---

class Places : public Desktop, public ::testing::WithParamInterface<Console> {};

TEST_P(Places, ThreeCyclesKeepEveryWindowWhereItWasAndBringAnOffScreenOneBack) {
    const Console& c = GetParam();
    StartDesktop();
    Program p(c.spec);
    Keep(p);
    Prepare(p, c);
    // The main window at the screen's top-left corner, card 1 in the middle, card 2 far
    // off the screen (a monitor that is gone).
    testsupport::WriteFile(p.File(c.positions),
                           "[Position Area Main]\r\nLeft=0\r\nTop=0\r\n"
                           "[Card Position Area CardNum_0]\r\nCard 1_left=400\r\nCard 1_top=150\r\n"
                           "Card 1_WasVisible=YES\r\n"
                           "[Card Position Area CardNum_1]\r\nCard 2_left=3000\r\nCard 2_top=2500\r\n"
                           "Card 2_WasVisible=YES\r\n");
    auto read = [&] {
        const std::string text = testsupport::ReadFile(p.File(c.positions));
        return std::vector<Place>{
            {IniValue(text, "Position Area Main", "Left"), IniValue(text, "Position Area Main", "Top")},
            {IniValue(text, "Card Position Area CardNum_0", "Card 1_left"),
             IniValue(text, "Card Position Area CardNum_0", "Card 1_top")},
            {IniValue(text, "Card Position Area CardNum_1", "Card 2_left"),
             IniValue(text, "Card Position Area CardNum_1", "Card 2_top")}};
    };
    std::vector<Place> first;
    for (int cycle = 1; cycle <= 3; ++cycle) {
        ASSERT_TRUE(p.Start(desk_.get())) << p.Process().Error();
        const auto windows = desk_->WindowsOf(p.Pid(), 3);
        ASSERT_EQ(windows.size(), 3u) << "cycle " << cycle << "\n" << p.Process().Stderr();
        for (const auto& w : windows) {
            EXPECT_GE(w.frame.x, 0) << w.title << " cycle " << cycle;
            EXPECT_GE(w.frame.y, 0) << w.title << " cycle " << cycle;
            EXPECT_LE(w.frame.x + w.frame.width, 1280) << w.title << " cycle " << cycle;
            EXPECT_LE(w.frame.y + w.frame.height, 1024) << w.title << " cycle " << cycle;
        }
        std::this_thread::sleep_for(1s);
        const auto end = p.Terminate();
        ASSERT_TRUE(end) << "cycle " << cycle;
        ASSERT_EQ(end->Status(), 0) << "cycle " << cycle << "\n" << p.Process().Stderr();
        const auto places = read();
        if (cycle == 1) {
            first = places;
            EXPECT_EQ(places[0], (Place{"0", "0"})) << "main window left its corner";
            EXPECT_EQ(places[1], (Place{"400", "150"})) << "card 1 moved";
            EXPECT_LT(std::atoi(places[2].left.c_str()), 1280) << "card 2 still off the screen";
            EXPECT_LT(std::atoi(places[2].top.c_str()), 1024) << "card 2 still off the screen";
            // Each window's frame is where its place says.
            for (const auto& w : windows)
                EXPECT_TRUE((Place{std::to_string(w.frame.x), std::to_string(w.frame.y)} == places[0]) ||
                            (Place{std::to_string(w.frame.x), std::to_string(w.frame.y)} == places[1]) ||
                            (Place{std::to_string(w.frame.x), std::to_string(w.frame.y)} == places[2]))
                    << w.title << " at " << w.frame.x << "," << w.frame.y;
        } else {
            for (std::size_t i = 0; i < places.size(); ++i)
                EXPECT_EQ(places[i], first[i]) << "cycle " << cycle << " moved window " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Consoles, Places, ::testing::ValuesIn(kConsoles),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- A termination signal while a modal dialog is open. ---

// SIGTERM ends the program with exit 0, "PROGRAM END" in its log and, when it got that far,
// whole positions and configuration files.
void ExpectCleanEnd(Program& p, const Console& c, bool wholeFiles) {
    const auto end = p.Terminate();
    ASSERT_TRUE(end) << "still running after SIGTERM";
    EXPECT_EQ(end->Status(), 0) << p.Process().Stderr();
    const std::string log = testsupport::ReadFile(p.File(c.log));
    EXPECT_NE(log.find("PROGRAM END"), std::string::npos) << log;
    if (wholeFiles) {
        ExpectWholeFile(p.File(c.positions));
        ExpectWholeFile(p.File(c.configuration));
    }
}

class SignalDuringDialog : public Desktop, public ::testing::WithParamInterface<Console> {
protected:
    // The console without its device library, so the "FAILED TO LOAD" box comes up.
    Program& StartWithoutLibrary(const Console& c) {
        StartDesktop();
        ProgramSpec alone = c.spec;
        alone.companions.clear();
        alone_ = std::make_unique<Program>(alone);
        Keep(*alone_);
        Prepare(*alone_, c);
        EXPECT_TRUE(alone_->Start(desk_.get())) << alone_->Process().Error();
        return *alone_;
    }

private:
    std::unique_ptr<Program> alone_;
};

TEST_P(SignalDuringDialog, TheStartUpFailureBoxEndsTheProgramCleanly) {
    const Console& c = GetParam();
    Program& p = StartWithoutLibrary(c);
    ASSERT_FALSE(desk_->WindowsOf(p.Pid()).empty()) << p.Process().Stderr();
    std::this_thread::sleep_for(500ms);
    ExpectCleanEnd(p, c, false);
}

TEST_P(SignalDuringDialog, AfterTheStartUpFailureBoxTheMainWindowHasItsDesignSize) {
    const Console& c = GetParam();
    Program& p = StartWithoutLibrary(c);
    const auto box = desk_->WaitForWindow(p.Pid(), "FATAL ERROR");
    ASSERT_TRUE(box) << p.Process().Stderr();
    desk_->Key(*box, "Return");
    const auto main = desk_->WaitForWindow(p.Pid(), "Ver ");
    ASSERT_TRUE(main);
    // 310 x 30 below the menu bar.
    EXPECT_EQ(main->client.width, 310);
    EXPECT_GT(main->client.height, 30 + 10);
    EXPECT_LT(main->client.height, 30 + 40);
    ExpectCleanEnd(p, c, true);
}

// --- A termination signal while each kind of modal dialog is open, in each console. ---

// How a dialog is brought up in a running console; `main` and `card` are its windows.
struct DialogRoute {
    const char* kind;
    const char* console;
    // Files written before the start (the positions file always opens card 1).
    std::function<void(Program&, const Console&)> prepare;
    // Drives the windows; returns the dialog's window, if one came.
    std::function<std::optional<desktop::Window>(const XDesktop&, Program&, const desktop::Window& main,
                                                 const desktop::Window& card)>
        open;
};

void PrintTo(const DialogRoute& r, std::ostream* os) { *os << r.console << " " << r.kind; }

// A framed window of the process that is neither of `known`, looked for `tries` times
// 100 ms apart.
std::optional<desktop::Window> NewWindow(const XDesktop& desk, int pid, const std::vector<desktop::Window>& known,
                                         const std::string& title = {}, int tries = 60) {
    for (int i = 0; i < tries; ++i) {
        for (const auto& w : desk.WindowsOf(pid, 1, 0s)) {
            bool old = false;
            for (const auto& k : known) old = old || k.id == w.id;
            if (!old && w.title.find(title) != std::string::npos) return w;
        }
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

// Clicks the first of `places` (client x, y) that brings up a new window titled `title`;
// the tab bar's height depends on the style, so a row is tried at a few heights.
std::optional<desktop::Window> ClickUntilDialog(const XDesktop& desk, int pid, const desktop::Window& target,
                                                const std::vector<desktop::Window>& known, int x,
                                                std::initializer_list<int> ys, const std::string& title) {
    for (int y : ys) {
        desk.Click(target, x, y);
        if (auto w = NewWindow(desk, pid, known, title, 10)) return w;
    }
    return std::nullopt;
}

// The configuration names `RO.SET` as the current setup file, which is read-only.
void ReadOnlySetupFile(Program& p, const Console& c) {
    const fs::path setup = p.File("RO.SET");
    testsupport::WriteFile(setup, "[CommonArea]\r\n");
    fs::permissions(setup, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    testsupport::WriteFile(p.File(c.configuration), "[CommonArea]\r\nLastSetupFile=" + setup.string() + "\r\n");
}

std::optional<desktop::Window> SaveOverReadOnly(const XDesktop& desk, Program& p, const desktop::Window& main,
                                                const desktop::Window& card) {
    FileMenuEntry(desk, main, 0);
    return NewWindow(desk, p.Pid(), {main, card});
}

std::optional<desktop::Window> SaveWithoutName(const XDesktop& desk, Program& p, const desktop::Window& main,
                                               const desktop::Window& card) {
    FileMenuEntry(desk, main, 0);  // no setup file yet: Save asks for a name
    return NewWindow(desk, p.Pid(), {main, card}, "Save File");
}

std::optional<desktop::Window> Recall(const XDesktop& desk, Program& p, const desktop::Window& main,
                                      const desktop::Window& card) {
    FileMenuEntry(desk, main, 2);
    return NewWindow(desk, p.Pid(), {main, card}, "Open File");
}

const DialogRoute kDialogRoutes[] = {
    {"NumberPrompt", "Rt61P", nullptr,
     [](const XDesktop& desk, Program& p, const desktop::Window& main, const desktop::Window& card) {
         // The bit-rate value of channel 1: its setup panel's first row below the tab bar.
         return ClickUntilDialog(desk, p.Pid(), card, {main, card}, 167, {58, 64, 52, 70}, "Input Range");
     }},
    {"NumberPrompt", "Rt60P", nullptr,
     [](const XDesktop& desk, Program& p, const desktop::Window& main, const desktop::Window& card) {
         // The bit-rate value: the bitsync panel's first row below the status panel and tabs.
         return ClickUntilDialog(desk, p.Pid(), card, {main, card}, 150, {92, 86, 98, 80}, "Input Range");
     }},
    {"PatternPrompt", "Rt61P", nullptr,
     [](const XDesktop& desk, Program& p, const desktop::Window& main, const desktop::Window& card) {
         desk.Key(card, "ctrl+Tab");  // "Link Analysis 1"
         std::this_thread::sleep_for(500ms);
         // "Bert Mode" on shows the pattern rows; "User Pattern" is two rows below it.
         for (int y : {70, 76, 64, 82}) {
             desk.Click(card, 158, y);
             std::this_thread::sleep_for(300ms);
             if (auto box = ClickUntilDialog(desk, p.Pid(), card, {main, card}, 158, {y + 48}, "Input Pattern"))
                 return box;
             desk.Click(card, 158, y);  // back as it was
         }
         return std::optional<desktop::Window>{};
     }},
    {"ReadOnlyBox", "Rt61P", ReadOnlySetupFile, SaveOverReadOnly},
    {"ReadOnlyBox", "Rt60P", ReadOnlySetupFile, SaveOverReadOnly},
    {"SaveAsDialog", "Rt61P", nullptr, SaveWithoutName},
    {"SaveAsDialog", "Rt60P", nullptr, SaveWithoutName},
    {"RecallDialog", "Rt61P", nullptr, Recall},
    {"RecallDialog", "Rt60P", nullptr, Recall},
};

class SignalDuringEachDialog : public Desktop, public ::testing::WithParamInterface<DialogRoute> {};

TEST_P(SignalDuringEachDialog, EndsTheProgramCleanly) {
    const DialogRoute& route = GetParam();
    const Console& c = std::string(route.console) == kConsoles[0].name ? kConsoles[0] : kConsoles[1];
    StartDesktop();
    Program p(c.spec);
    Keep(p);
    Prepare(p, c);
    testsupport::WriteFile(p.File(c.positions),
                           "[Position Area Main]\r\nLeft=20\r\nTop=20\r\n"
                           "[Card Position Area CardNum_0]\r\nCard 1_left=300\r\nCard 1_top=100\r\n"
                           "Card 1_WasVisible=YES\r\n");
    if (route.prepare) route.prepare(p, c);
    const fs::path readOnly = p.File("RO.SET");
    const std::string readOnlyBefore = fs::exists(readOnly) ? testsupport::ReadFile(readOnly) : "";
    ASSERT_TRUE(p.Start(desk_.get())) << p.Process().Error();
    const auto windows = desk_->WindowsOf(p.Pid(), 2);
    ASSERT_EQ(windows.size(), 2u) << p.Process().Stderr();
    const bool firstIsCard = windows[0].client.height > windows[1].client.height;
    const desktop::Window& card = firstIsCard ? windows[0] : windows[1];
    const desktop::Window& main = firstIsCard ? windows[1] : windows[0];
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(route.open(*desk_, p, main, card)) << "the dialog never came up";
    ExpectCleanEnd(p, c, true);
    if (!readOnlyBefore.empty()) {
        EXPECT_EQ(testsupport::ReadFile(readOnly), readOnlyBefore) << "the read-only file changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SignalDuringEachDialog, ::testing::ValuesIn(kDialogRoutes), [](const auto& testInfo) {
    return std::string(testInfo.param.console) + "_" + testInfo.param.kind;
});

INSTANTIATE_TEST_SUITE_P(Consoles, SignalDuringDialog, ::testing::ValuesIn(kConsoles),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- No lock of the user's own: the "RUN FAIL" box says why, on a real display. ---

struct NoLockCase {
    ProgramSpec spec;
    const char* lockName;  // the lock file in the start-up folder, without the user prefix
};

void PrintTo(const NoLockCase& c, std::ostream* os) { *os << c.spec.program; }

class NoLockBox : public Desktop, public ::testing::WithParamInterface<NoLockCase> {};

TEST_P(NoLockBox, ShowsTheReasonAndEndsWithoutRunning) {
    const NoLockCase& c = GetParam();
    StartDesktop();
    Program p(c.spec);
    Keep(p);
    // The runtime folder is a file, the shared temporary name is taken, and the lock in
    // the start-up folder is a folder: nowhere to lock.
    fs::remove_all(p.File("run"));
    testsupport::WriteFile(p.File("run"), "");
    fs::create_directories(p.File("tmp"));
    testsupport::WriteFile(p.File("tmp") / ("rtsuite-" + std::to_string(geteuid())), "");
    fs::create_directories(p.File("." + std::to_string(geteuid()) + "." + c.lockName));

    ASSERT_TRUE(p.Start(desk_.get(), {{"TMPDIR", p.File("tmp").string()}})) << p.Process().Error();
    const auto box = desk_->WaitForWindow(p.Pid(), "RUN FAIL");
    ASSERT_TRUE(box) << p.Process().Stderr();
    EXPECT_GT(box->client.width, 300) << "the reason needs room";
    desk_->Screenshot(desktop::ArtifactFolder() / "run-fail.png");
    EXPECT_EQ(desk_->WindowsOf(p.Pid(), 1).size(), 1u) << "only the box: the program's window never opened";

    desk_->Key(*box, "Return");
    const auto end = p.Process().Wait(20s);
    ASSERT_TRUE(end) << "still running after the box";
    EXPECT_EQ(end->Status(), 1);
    EXPECT_NE(p.Process().Stderr().find("CANNOT MAKE SURE THE PROGRAM RUNS ONLY ONCE."), std::string::npos)
        << p.Process().Stderr();
}

INSTANTIATE_TEST_SUITE_P(Programs, NoLockBox,
                         ::testing::Values(NoLockCase{kRt61, "Protect_Rt61App.lock"},
                                           NoLockCase{kSlotscan, "Protect_Slotscan_1430.lock"}),
                         [](const auto& testInfo) { return testInfo.param.spec.program; });
