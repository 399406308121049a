// Both consoles as a keyboard user and a screen reader meet them on a real display: the
// accessibility tree is read over AT-SPI (AtSpiReader: the test's own buses), the
// keys go through the X server.  Each value label with a click handler is focusable and
// named by its caption, the lock LED says its state, Tab, Space, a typed number and Return
// change the bit rate, Alt+F and F10 open File.  A picture of the focus frame on each panel
// is left in the artifact folder, at 96 dpi and at a scale of 1.5.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "desktop/AtSpiReader.h"
#include "desktop/XDesktop.h"
#include "testsupport/Consoles.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Node = desktop::AccessibleNode;

// The object with the keyboard focus: the deepest focused one in the active window, a tab
// of a tab bar only when nothing else is (the bar keeps its current tab marked focused
// when the focus has gone).
std::optional<Node> Focused(const std::vector<Node>& tree) {
    std::optional<Node> focused;
    auto tab = [](const Node& n) { return n.role == "page tab" || n.role == "page tab list"; };
    bool inActiveWindow = false;
    for (const Node& n : tree) {
        if (n.depth == 1) inActiveWindow = n.Has("active");
        if (!inActiveWindow || !n.Has("focused")) continue;
        if (!focused || (tab(*focused) && !tab(n)) || (tab(*focused) == tab(n) && n.depth > focused->depth))
            focused = n;
    }
    return focused;
}

std::vector<Node> WithRole(const std::vector<Node>& tree, const std::string& role) {
    std::vector<Node> hits;
    std::copy_if(tree.begin(), tree.end(), std::back_inserter(hits), [&](const Node& n) { return n.role == role; });
    return hits;
}

// Whether the menu under the bar's item `title` is open.
bool MenuOpen(const std::vector<Node>& tree, const std::string& title) {
    for (std::size_t i = 0; i + 1 < tree.size(); ++i)
        if (tree[i].role == "menu item" && tree[i].name == title && tree[i + 1].role == "popup menu")
            return tree[i + 1].Has("showing");
    return false;
}

// The geometry of the process's shown pop-up (an unframed window), if one is shown.
std::optional<desktop::Rect> Popup(const desktop::XDesktop& desk, int pid) {
    std::istringstream ids(desk.Run("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid)}).out);
    for (std::string id; std::getline(ids, id);)
        if (auto w = desk.Describe(id); w && w->client.width > 1 && w->frame.width == w->client.width) return w->client;
    return std::nullopt;
}

struct Console {
    const char* name;
    desktop::ProgramSpec spec;
    const char* simulatorIni;
    const char* positions;
    // Each clickable value label's caption, as often as the card window has it.
    std::multiset<std::string> captions;
    // Where the focus frame is pictured: the tab (Ctrl+Tab presses from the first) and
    // the label that takes the focus there.
    std::vector<std::pair<int, std::string>> shots;
    const char* menuLabel;    // a label of the first tab whose click opens a pop-up menu
    std::size_t menuEntries;  // what that menu lists, at least
    double scale;
};

void PrintTo(const Console& c, std::ostream* os) { *os << c.name << " x" << c.scale; }

// The captions of the value labels in a panel.
const std::vector<std::string> kRt61Setup = {"Bit Rate",         "Input Source",    "Input Code",
                                             "Output Code",      "Clock Phase",     "Loop BW",
                                             "Tape Output Code", "Imput Impedence", "Detector Method"};
const std::vector<std::string> kRt61Link = {"Bert Mode", "PRN Pattern", "User Pattern", "UserPatternLength",
                                            "Forced Error"};
const std::vector<std::string> kRt63Setup = {"Re Load",    "Bit Rate",      "Input Source",     "Input Code",
                                             "Loop Width", "Filter Method", "Tape Output Code", "Quick React"};
const std::vector<std::string> kRt63Link = {"Bert Mode", "Pattern Source", "PRN Pattern", "Forced Error"};
const std::vector<std::string> kIrig = {"Code", "Source", "Flywheel", "Track"};

// The captions of a card window made of `panels`.
std::multiset<std::string> Captions(std::initializer_list<const std::vector<std::string>*> panels) {
    std::multiset<std::string> all;
    for (const auto* panel : panels) all.insert(panel->begin(), panel->end());
    return all;
}

std::vector<Console> Consoles() {
    std::vector<Console> all;
    for (double scale : {1.0, 1.5}) {
        all.push_back({"Rt61P",
                       desktop::ConsoleSpec(testsupport::kRt61Files),
                       "[Simulator]\r\nCards=1\r\nSeed=7\r\n",
                       testsupport::kRt61Files.positions,
                       Captions({&kRt61Setup, &kRt61Setup, &kRt61Link, &kRt61Link, &kIrig}),
                       {{0, "Bit Rate"}, {1, "Bert Mode"}, {3, "Code"}},
                       "Input Code",
                       27,
                       scale});
        all.push_back({"Rt60P",
                       desktop::ConsoleSpec(testsupport::kRt60Files),
                       "[Simulator]\r\nCards=1\r\nSeed=7\r\n",
                       testsupport::kRt60Files.positions,
                       Captions({&kRt63Setup, &kIrig, &kRt63Link}),
                       {{0, "Re Load"}, {0, "Bit Rate"}, {0, "Code"}, {1, "Bert Mode"}},
                       "Input Source",
                       4,
                       scale});
    }
    return all;
}

class KeyboardAndScreenReader : public ::testing::TestWithParam<Console> {
protected:
    // Tab (at most `limit` times) until the label named `name` has the focus.
    bool TabTo(const desktop::XDesktop& desk, const desktop::AtSpiReader& reader, const desktop::Window& w, int pid,
               const std::string& name, int limit = 40) {
        for (int i = 0; i <= limit; ++i) {
            const auto focused = Focused(reader.Tree(pid));
            if (focused && focused->role == "push button" && focused->name == name) return true;
            desk.Key(w, "Tab");
        }
        return false;
    }
};

}  // namespace

TEST_P(KeyboardAndScreenReader, ReachesNamesAndChangesTheBitRate) {
    const Console& c = GetParam();
    desktop::XDesktop desk;
    ASSERT_TRUE(desk.Ready()) << desk.Problem();
    desktop::AtSpiReader reader(desk);
    ASSERT_TRUE(reader.Ready()) << reader.Problem();
    desktop::Program p(c.spec);
    std::filesystem::create_directories(p.File("SYSTEM/ERLOGS"));
    testsupport::WriteFile(
        p.File(c.spec.program == "Rt61P" ? testsupport::kRt61Files.simulatorIni : testsupport::kRt60Files.simulatorIni),
        c.simulatorIni);
    testsupport::WriteFile(p.File(c.positions), "[Card Position Area CardNum_0]\r\nCard 1_left=400\r\nCard 1_top=10\r\n"
                                                "Card 1_WasVisible=YES\r\n");
    std::ostringstream scale;
    scale << c.scale;
    auto environment = reader.Environment();
    environment.emplace_back("QT_SCALE_FACTOR", scale.str());
    ASSERT_TRUE(p.Start(&desk, environment)) << p.Process().Error();
    const auto main = desk.WaitForWindow(p.Pid(), c.spec.program == "Rt61P" ? "Rt61App" : "Rt60P  Ver");
    const auto card = desk.WaitForWindow(p.Pid(), "Card 1");
    ASSERT_TRUE(main && card) << p.Process().Stderr();

    // Every clickable value label: a focusable button named by its caption, its value as
    // description.  The real buttons ("Re Load" of Rt61P, the tab bar's arrows) are no labels.
    std::vector<Node> tree = reader.Tree(p.Pid());
    std::multiset<std::string> captions;
    for (const Node& n : WithRole(tree, "push button")) {
        if (n.name == "Scroll Left" || n.name == "Scroll Right" || (c.spec.program == "Rt61P" && n.name == "Re Load"))
            continue;
        captions.insert(n.name);
        EXPECT_TRUE(n.Has("focusable")) << n.name;
        EXPECT_FALSE(n.description.empty()) << n.name << " has no value";
    }
    EXPECT_EQ(c.captions, captions);

    // The lock LED says its state in words.
    const std::regex lockState("Lock: (locked|unlocked)");
    const auto leds = WithRole(tree, "label");
    EXPECT_TRUE(
        std::any_of(leds.begin(), leds.end(), [&](const Node& n) { return std::regex_match(n.name, lockState); }));

    // Keyboard only: Tab to the bit rate, Space, a number, Return.
    ASSERT_TRUE(TabTo(desk, reader, *card, p.Pid(), "Bit Rate"));
    const std::string before = Focused(reader.Tree(p.Pid()))->description;
    auto openPrompt = [&] {
        desk.Key(*card, "space");
        std::optional<Node> entry;
        for (int i = 0; i < 40 && !(entry && entry->role == "text"); ++i) {
            std::this_thread::sleep_for(250ms);
            entry = Focused(reader.Tree(p.Pid()));
        }
        if (!(entry && entry->role == "text")) desk.Screenshot(desktop::ArtifactFolder() / "prompt.png");
        EXPECT_TRUE(entry && entry->role == "text") << "the prompt opened with the focus in its entry, not in "
                                                    << (entry ? entry->role + " " + entry->name : "");
        return entry && entry->role == "text";
    };
    // Escape is Cancel: nothing changes.
    ASSERT_TRUE(openPrompt());
    desk.Run("xdotool", {"type", "--delay", "40", "3000000"});
    desk.Run("xdotool", {"key", "Escape"});
    std::optional<Node> kept;
    for (int i = 0; i < 40 && !(kept && kept->name == "Bit Rate"); ++i) {
        std::this_thread::sleep_for(250ms);
        kept = Focused(reader.Tree(p.Pid()));
    }
    ASSERT_TRUE(kept && kept->name == "Bit Rate") << "the focus came back to the label";
    EXPECT_EQ(before, kept->description);
    ASSERT_TRUE(openPrompt());
    desk.Run("xdotool", {"type", "--delay", "40", "2500000"});
    desk.Run("xdotool", {"key", "Return"});
    std::optional<Node> rate;
    for (int i = 0; i < 40 && !(rate && rate->name == "Bit Rate" && rate->description != before); ++i) {
        std::this_thread::sleep_for(250ms);
        rate = Focused(reader.Tree(p.Pid()));
    }
    if (!rate) {
        desk.Screenshot(desktop::ArtifactFolder() / "after-prompt.png");
        for (const Node& n : reader.Tree(p.Pid()))
            if (n.Has("active") || n.Has("focused") || n.name == "Bit Rate")
                std::cerr << n.depth << " " << n.role << " " << n.name << " " << n.description << "\n";
    }
    ASSERT_TRUE(rate);
    EXPECT_EQ("Bit Rate", rate->name) << "the focus came back to the label";
    EXPECT_NE(std::string::npos, rate->description.find("2.5")) << before << " -> " << rate->description;

    // Shift+F10 and the Menu key open a label's pop-up menu as a right click does, placed at
    // the label (inside the card window), not at the pointer (moved away to a corner).
    desk.Run("xdotool", {"mousemove", "1", "1"});
    ASSERT_TRUE(TabTo(desk, reader, *card, p.Pid(), c.menuLabel));
    ASSERT_FALSE(Popup(desk, p.Pid()));
    for (const char* key : {"shift+F10", "Menu"}) {
        desk.Key(*card, key);
        std::optional<desktop::Rect> menu;
        for (int i = 0; i < 20 && !menu; ++i) {
            std::this_thread::sleep_for(200ms);
            menu = Popup(desk, p.Pid());
        }
        ASSERT_TRUE(menu) << key;
        // The first opening too lists every entry (the entries may be made as it opens):
        // a line of a menu is at least 10 pixels high at 96 dpi.
        EXPECT_GE(menu->height, static_cast<int>(c.menuEntries * 10 * c.scale)) << key;
        EXPECT_GT(menu->x, card->client.x) << key;
        EXPECT_LT(menu->x, card->client.x + card->client.width) << key;
        EXPECT_GT(menu->y, card->client.y) << key;
        EXPECT_LT(menu->y, card->client.y + card->client.height) << key;
        desk.Run("xdotool", {"key", "Escape"});
        for (int i = 0; i < 20 && Popup(desk, p.Pid()); ++i) std::this_thread::sleep_for(200ms);
    }

    // The focus frame on each panel, pictured.
    const fs::path shots = desktop::ArtifactFolder();
    fs::create_directories(shots);
    int tab = 0;
    for (const auto& [wantedTab, label] : c.shots) {
        for (; tab < wantedTab; ++tab) desk.Key(*card, "ctrl+Tab");
        EXPECT_TRUE(TabTo(desk, reader, *card, p.Pid(), label)) << label;
        std::string file = label;
        std::replace(file.begin(), file.end(), ' ', '-');
        EXPECT_EQ(0, desk.Run("import", {"-window", card->id, (shots / (file + ".png")).string()}).status);
    }

    // The menus from the keyboard.
    desk.Key(*main, "alt+f");
    bool open = false;
    for (int i = 0; i < 20 && !open; ++i) {
        std::this_thread::sleep_for(200ms);
        open = MenuOpen(reader.Tree(p.Pid()), "File");
    }
    EXPECT_TRUE(open) << "Alt+F opens File";
    desk.Key(*main, "Escape");
    desk.Key(*main, "Escape");
    desk.Key(*main, "F10");
    open = false;
    for (int i = 0; i < 20 && !open; ++i) {
        std::this_thread::sleep_for(200ms);
        open = MenuOpen(reader.Tree(p.Pid()), "File");
    }
    EXPECT_TRUE(open) << "F10 opens the menu bar";
    desk.Key(*main, "Escape");
    p.Terminate();
}

INSTANTIATE_TEST_SUITE_P(Consoles, KeyboardAndScreenReader, ::testing::ValuesIn(Consoles()), [](const auto& param) {
    return std::string(param.param.name) + (param.param.scale == 1.0 ? "_96dpi" : "_x1_5");
});
