// The card windows' "History" tab on a real X display: after a simulated lock drop the
// tab, reached with Ctrl+Tab like any other, shows the lock band green, then red through
// the drop, then green again.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <ostream>
#include <thread>

#include "XDesktop.h"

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
    {"Rt61P",
     {"Rt61P", {"RT61DLL.so"}},
     "RT61SIM.INI",
     "[Simulator]\r\nCards=1\r\nSeed=7\r\n[Faults]\r\nLockDropAfterMs=8000\r\nLockDropForMs=6000\r\n",
     "Rt61Last.pos",
     4},
    {"Rt60P",
     {"Rt60P", {"RT63DLL.so"}},
     "RT63SIM.INI",
     "[Simulator]\r\nCards=1\r\nSeed=7\r\nLockDropAfterMs=8000\r\nLockDropForMs=6000\r\n",
     "Rt63Last.pos",
     2},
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
        testsupport::WriteFile(p.File("RT61CFG.CFG"), "[BITSYNC_0_0]\r\nInputSelect=3\r\nBitRate=1000000\r\n");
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
    // The band's first row: the first row of the window holding both band colours.
    const QRgb green = qRgb(0, 255, 0), red = qRgb(255, 0, 0);
    int row = -1;
    for (int y = 0; y < image.height() && row < 0; ++y)
        if (!Columns(image, y, green).empty() && !Columns(image, y, red).empty()) row = y;
    if (row < 0) {
        p.KeepFolder();
        FAIL() << "no lock band with a drop; picture kept in " << p.Folder();
    }
    const std::vector<int> greens = Columns(image, row, green), reds = Columns(image, row, red);
    // The drop: red between green (the start may search a moment before the first lock).
    const bool dropBetweenLocks =
        std::any_of(reds.begin(), reds.end(), [&](int x) { return x > greens.front() && x < greens.back(); });
    EXPECT_TRUE(dropBetweenLocks) << "green " << greens.front() << ".." << greens.back() << ", red " << reds.front()
                                  << ".." << reds.back();
    p.Terminate();
}

INSTANTIATE_TEST_SUITE_P(Consoles, HistoryTab, ::testing::ValuesIn(kConsoles),
                         [](const auto& param) { return std::string(param.param.name); });
