// The card windows' "History" tab on a real X display: after a simulated lock drop the
// tab, reached with Ctrl+Tab like any other, shows the lock band green, then red through
// the drop, then green again, on the console's blue with the legend and both axis titles
// in their lines' colours.  And Rt60P's menus open as fast with two cards whose status
// call takes 900 ms as with quick ones: the history reads the cards off the GUI thread.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

#include "desktop/XDesktop.h"
#include "testsupport/Consoles.h"

using namespace std::chrono_literals;

namespace {

struct Console {
    const char* name;
    desktop::ProgramSpec spec;
    const char* simulatorIni;
    std::string simulator;  // the lock drops 8 s after the open call, for 6 s
    const char* positions;
    int tabsBeforeHistory;
};

void PrintTo(const Console& c, std::ostream* os) { *os << c.name; }

const Console kConsoles[] = {
    {"Rt61P", desktop::ConsoleSpec(testsupport::kRt61Files), testsupport::kRt61Files.simulatorIni,
     "[Simulator]\r\nCards=1\r\nSeed=7\r\n[Faults]\r\nLockDropAfterMs=8000\r\nLockDropForMs=6000\r\n",
     testsupport::kRt61Files.positions, 4},
    {"Rt60P", desktop::ConsoleSpec(testsupport::kRt60Files), testsupport::kRt60Files.simulatorIni,
     "[Simulator]\r\nCards=1\r\nSeed=7\r\nLockDropAfterMs=8000\r\nLockDropForMs=6000\r\n",
     testsupport::kRt60Files.positions, 2},
};

// The x positions, left to right, where the pixel row `y` is exactly `colour`.
std::vector<int> Columns(const QImage& image, int y, QRgb colour) {
    std::vector<int> xs;
    for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) xs.push_back(x);
    return xs;
}

class HistoryTab : public ::testing::TestWithParam<Console> {};

}  // namespace

TEST_P(HistoryTab, ShowsTheLockDropInItsBand) {
    const Console& c = GetParam();
    desktop::XDesktop desk;
    ASSERT_TRUE(desk.Ready()) << desk.Problem();
    desktop::Program p(c.spec);
    std::filesystem::create_directories(p.File("SYSTEM/ERLOGS"));
    // The rt61 simulator only locks on a setup sent with a signal at the input: its
    // internal test source (InputSelect 3); Rt60P's simulated card carries one already.
    testsupport::WriteFile(p.File(c.simulatorIni), c.simulator);
    testsupport::WriteFile(p.File(c.positions), "[Card Position Area CardNum_0]\r\nCard 1_left=400\r\nCard 1_top=10\r\n"
                                                "Card 1_WasVisible=YES\r\n");
    if (std::string(c.name) == "Rt61P")
        testsupport::WriteFile(p.File(testsupport::kRt61Files.configuration),
                               "[BITSYNC_0_0]\r\nInputSelect=3\r\nBitRate=1000000\r\n");
    ASSERT_TRUE(p.Start(&desk)) << p.Process().Error();
    const auto card = desk.WaitForWindow(p.Pid(), "Card 1");
    ASSERT_TRUE(card) << p.Process().Stderr();
    for (int i = 0; i < c.tabsBeforeHistory; ++i) {
        desk.Key(*card, "ctrl+Tab");
        std::this_thread::sleep_for(300ms);
    }
    std::this_thread::sleep_for(24s);  // the drop at 8-14 s after the start, then locked again

    const std::filesystem::path png = p.File("history.png");
    ASSERT_EQ(desk.Run("import", {"-window", card->id, png.string()}).status, 0);
    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull());
    // Kept for a look: <build>/desktop-artifacts/<test>/history.png.
    std::filesystem::create_directories(desktop::ArtifactFolder());
    image.save(QString::fromStdString((desktop::ArtifactFolder() / "history.png").string()));
    // The drop: a row of the band with red between green (the start may search a moment
    // before the first lock; the legend's swatches hold both colours, red right of green).
    const QRgb green = qRgb(0, 255, 0), red = qRgb(255, 0, 0);
    const auto dropIn = [&](int y) {
        const std::vector<int> g = Columns(image, y, green), r = Columns(image, y, red);
        return !g.empty() && std::any_of(r.begin(), r.end(), [&](int x) { return x > g.front() && x < g.back(); });
    };
    int row = -1;
    for (int y = 0; y < image.height() && row < 0; ++y)
        if (dropIn(y)) row = y;
    if (row < 0) {
        p.KeepFolder();
        FAIL() << "no lock band with a drop; picture kept in " << p.Folder();
    }
    // The page is the console's blue; the level line and title cyan, the BER title magenta
    // (the legend's swatches and the rotated titles are drawn in them whether or not a
    // test runs).
    const auto count = [&](QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) n += static_cast<int>(Columns(image, y, colour).size());
        return n;
    };
    EXPECT_GT(count(qRgb(1, 51, 102)), image.width() * image.height() / 3);
    EXPECT_GT(count(qRgb(0, 255, 255)), 50);
    EXPECT_GT(count(qRgb(255, 0, 255)), 20);
    p.Terminate();
}

INSTANTIATE_TEST_SUITE_P(Consoles, HistoryTab, ::testing::ValuesIn(kConsoles),
                         [](const auto& param) { return std::string(param.param.name); });

namespace {

// The ids of the process's mapped windows, framed or not (a menu is a bare popup).
std::set<std::string> MappedIds(const desktop::XDesktop& desk, int pid) {
    std::set<std::string> ids;
    std::istringstream out(desk.Run("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid)}).out);
    for (std::string id; std::getline(out, id);) ids.insert(id);
    return ids;
}

// Milliseconds from a click on the File menu to its popup on the screen, for each of
// `times` openings a little over a second apart (so they fall at every point of the
// history's second); the menu is closed again after each.
std::vector<double> FileMenuOpenings(const desktop::XDesktop& desk, int pid, const desktop::Window& main, int times) {
    const std::set<std::string> closed = MappedIds(desk, pid);
    const auto until = [&](const std::function<bool()>& done) {
        const auto start = std::chrono::steady_clock::now();
        while (!done() && std::chrono::steady_clock::now() - start < 10s) {
        }
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    const auto menuShown = [&] {
        for (const std::string& id : MappedIds(desk, pid))
            if (!closed.count(id)) return true;
        return false;
    };
    std::vector<double> ms;
    const std::string x = std::to_string(main.client.x + 16), y = std::to_string(main.client.y + 8);
    for (int i = 0; i < times; ++i) {
        // The pointer is put on "File" first: a move onto where it already is never ends.
        desk.Run("xdotool", {"mousemove", "0", "0"});
        desk.Run("xdotool", {"mousemove", "--sync", x, y});
        const auto start = std::chrono::steady_clock::now();
        desk.Run("xdotool", {"click", "1"});
        until(menuShown);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        desk.Run("xdotool", {"key", "Escape"});  // the open menu has the keyboard
        until([&] { return !menuShown(); });
        std::this_thread::sleep_for(1300ms);
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

}  // namespace

TEST(HistorySlowCards, Rt60PMenusOpenAsFastWithSlowStatusCalls) {
    desktop::XDesktop desk;
    ASSERT_TRUE(desk.Ready()) << desk.Problem();
    std::vector<double> medians;
    for (const char* slow : {"", "SlowCalls=Rt63ApiGetBitsyncStatus\r\nSlowMs=900\r\n"}) {
        desktop::Program p(desktop::ConsoleSpec(testsupport::kRt60Files));
        std::filesystem::create_directories(p.File("SYSTEM/ERLOGS"));
        // Two cards, no card window: only the history reads their status.
        testsupport::WriteFile(p.File(testsupport::kRt60Files.simulatorIni),
                               std::string("[Simulator]\r\nCards=2\r\nSeed=7\r\n") + slow);
        ASSERT_TRUE(p.Start(&desk)) << p.Process().Error();
        const auto main = desk.WaitForWindow(p.Pid(), "Rt60P");
        ASSERT_TRUE(main) << p.Process().Stderr();
        std::this_thread::sleep_for(3s);  // the history has read the cards a few times
        const std::vector<double> ms = FileMenuOpenings(desk, p.Pid(), *main, 7);
        medians.push_back(ms[ms.size() / 2]);
        std::printf("%s: File menu opened in %.0f .. %.0f ms, median %.0f\n", *slow ? "slow status" : "quick status",
                    ms.front(), ms.back(), medians.back());
        p.Terminate();
    }
    // On the GUI thread two 900 ms calls a second held the menu 0.5-1.6 s; now they cost
    // it nothing (the margin is this shared machine's noise, not the calls).
    EXPECT_LT(medians[1], medians[0] + 250.0) << "quick " << medians[0] << " ms, slow " << medians[1] << " ms";
}
