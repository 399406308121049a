// The programs on a real X display with a reparenting window manager: what offscreen
// cannot show (frames, nested dialog loops, signals during dialogs, the screen's size).
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <thread>

#include "XDesktop.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using desktop::Program;
using desktop::ProgramSpec;
using desktop::XDesktop;

namespace {

// A test whose fix lies outside this tier's folders waits for it unless
// SUITE_DESKTOP_PENDING=1 asks to run it anyway.
#define PENDING_ON(what)                                                   \
    do {                                                                   \
        if (!desktop::PendingEnabled())                                    \
            GTEST_SKIP() << "waits for " << (what) << " (SUITE_DESKTOP_PENDING=1 runs it)"; \
    } while (0)

const ProgramSpec kRt61{"Rt61P", {"RT61DLL.so"}};
const ProgramSpec kRt60{"Rt60P", {"RT63DLL.so"}};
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
    {"Rt61P", kRt61, "RT61SIM.INI", "SYSTEM/ERLOGS/Rt61App.Log", "Rt61Last.pos", "RT61CFG.CFG"},
    {"Rt60P", kRt60, "RT63SIM.INI", "SYSTEM/ERLOGS/Rt60PApp.Log", "Rt63Last.pos", "RT60PCFG.CFG"},
};

void PrintTo(const Console& c, std::ostream* os) { *os << c.name; }

void Prepare(Program& p, const Console& c)
{
    fs::create_directories(p.File("SYSTEM/ERLOGS"));
    testsupport::WriteFile(p.File(c.simulatorIni), "[Simulator]\r\nCards=2\r\nSeed=7\r\n");
}

// The value of `key` in `[section]` of an INI text; empty when missing.
std::string IniValue(const std::string& text, const std::string& section, const std::string& key)
{
    const auto s = text.find("[" + section + "]");
    if (s == std::string::npos)
        return {};
    const auto next = text.find("\n[", s);
    const std::string body = text.substr(s, next == std::string::npos ? std::string::npos : next - s);
    std::smatch m;
    if (std::regex_search(body, m, std::regex("\n" + key + "=([^\r\n]*)")))
        return m[1];
    return {};
}

// A window's remembered place as the positions file has it.
struct Place {
    std::string left, top;
    bool operator==(const Place&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Place& p) { return os << p.left << "," << p.top; }

// A file written whole: it ends with its line end and no write-beside copy is left.
void ExpectWholeFile(const fs::path& file)
{
    const std::string text = testsupport::ReadFile(file);
    EXPECT_FALSE(text.empty()) << file;
    EXPECT_TRUE(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") << file;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(e.path().string().find(".new"), std::string::npos) << e.path();
}

class Desktop : public ::testing::Test {
protected:
    void StartDesktop(int width = 1280, int height = 1024)
    {
        desk_ = std::make_unique<XDesktop>(width, height);
        ASSERT_TRUE(desk_->Ready()) << desk_->Problem();
    }
    void TearDown() override
    {
        if (HasFailure() && desk_ && desk_->Ready())
            desk_->Screenshot(desktop::ArtifactFolder() / "screen.png");
        for (Program* p : programs_)
            if (HasFailure())
                p->KeepFolder();
    }
    void Keep(Program& p) { programs_.push_back(&p); }

    std::unique_ptr<XDesktop> desk_;
    std::vector<Program*> programs_;
};

}  // namespace

// --- Without a display: one plain line and exit 1, not Qt's abort. ---

struct NoDisplayCase {
    ProgramSpec spec;
    const char* pendingOn;  // nullptr: fixed here
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.spec.program; }

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, SaysSoInOneLineAndExits1)
{
    const NoDisplayCase& c = GetParam();
    if (c.pendingOn)
        PENDING_ON(c.pendingOn);
    Program p(c.spec);
    ASSERT_TRUE(p.Start(nullptr)) << p.Process().Error();
    const auto end = p.Process().Wait(30s);
    ASSERT_TRUE(end) << "still running without a display";
    EXPECT_EQ(end->Status(), 1);
    EXPECT_EQ(p.Process().Stderr(),
              c.spec.program + ": needs a graphical display (DISPLAY/WAYLAND_DISPLAY not set or not reachable)\n");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, NoDisplay,
    ::testing::Values(
        NoDisplayCase{kSlotscan, nullptr},
        NoDisplayCase{kRt61, "RequireGraphicalDisplay(\"Rt61P\") first in rt61-console's main"},
        NoDisplayCase{kRt60, "RequireGraphicalDisplay(\"Rt60P\") first in rt63-console's main"},
        NoDisplayCase{kLogpane, nullptr}),
    [](const auto& testInfo) { return testInfo.param.spec.program; });

// --- The sniffer on a small screen. ---

TEST_F(Desktop, SnifferOpensWhollyOnA1024x768Screen)
{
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

TEST_P(Places, ThreeCyclesKeepEveryWindowWhereItWasAndBringAnOffScreenOneBack)
{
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

class SignalDuringDialog : public Desktop, public ::testing::WithParamInterface<Console> {
protected:
    void ExpectCleanEnd(Program& p, const Console& c, bool wholeFiles)
    {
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
};

TEST_P(SignalDuringDialog, TheStartUpFailureBoxEndsTheProgramCleanly)
{
    PENDING_ON("the console's start-up keeping a termination signal that arrives during the \"FAILED TO LOAD\" box");
    const Console& c = GetParam();
    StartDesktop();
    ProgramSpec alone = c.spec;
    alone.companions.clear();  // no device library
    Program p(alone);
    Keep(p);
    Prepare(p, c);
    ASSERT_TRUE(p.Start(desk_.get())) << p.Process().Error();
    ASSERT_FALSE(desk_->WindowsOf(p.Pid()).empty()) << p.Process().Stderr();
    std::this_thread::sleep_for(500ms);
    ExpectCleanEnd(p, c, false);
}

TEST_P(SignalDuringDialog, TheNumberPromptEndsTheProgramCleanly)
{
    PENDING_ON("the console's termination-signal close waiting for the prompt's loop to return");
    const Console& c = GetParam();
    if (std::string(c.name) != "Rt61P")
        GTEST_SKIP() << "the tier knows the bit-rate label's place in Rt61P's card window only";
    StartDesktop();
    Program p(c.spec);
    Keep(p);
    Prepare(p, c);
    testsupport::WriteFile(p.File(c.positions),
                           "[Position Area Main]\r\nLeft=20\r\nTop=20\r\n"
                           "[Card Position Area CardNum_0]\r\nCard 1_left=300\r\nCard 1_top=100\r\n"
                           "Card 1_WasVisible=YES\r\n");
    ASSERT_TRUE(p.Start(desk_.get())) << p.Process().Error();
    auto windows = desk_->WindowsOf(p.Pid(), 2);
    ASSERT_EQ(windows.size(), 2u) << p.Process().Stderr();
    const auto& card = windows[0].client.height > windows[1].client.height ? windows[0] : windows[1];
    std::this_thread::sleep_for(1s);
    // The bit-rate value of channel 1: its setup panel's first row below the tab bar.
    std::optional<desktop::Window> prompt;
    for (int y : {58, 64, 52, 70}) {
        desk_->Click(card, 167, y);
        if ((prompt = desk_->WaitForWindow(p.Pid(), "Input Range", 3s)))
            break;
    }
    ASSERT_TRUE(prompt) << "no number prompt after a click on the bit rate";
    ExpectCleanEnd(p, c, true);
}

INSTANTIATE_TEST_SUITE_P(Consoles, SignalDuringDialog, ::testing::ValuesIn(kConsoles),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });
