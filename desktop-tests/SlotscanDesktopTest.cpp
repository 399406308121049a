// The sniffer on a real display: its title names a simulated bus, and its menus open from
// the keyboard (Alt+F, F10) as a keyboard-only operator opens them.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "desktop/XDesktop.h"

using namespace desktop;
using namespace std::chrono_literals;

namespace {

// The sniffer, with its log companion and a simulated bus description taken by path from the
// source tree and copied beside it; the title check below looks for the text that a simulated bus
// gives.
const ProgramSpec kSlotscan{"Slotscan", {"Logpane", SUITE_SOURCE_DIR "/pci-driver/examples/SimulatedPciBus.txt"}};

// Visible windows of the process, the menu pop-ups (override-redirect) included.
int VisibleWindows(const XDesktop& desk, int pid) {
    // Counts every visible window id of the pid, with no frame filter like the one WindowsOf
    // applies, so an unframed menu pop-up adds one to this count.
    const Output o = desk.Run("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid)});
    std::istringstream in(o.out);
    int n = 0;
    for (std::string id; in >> id;) ++n;
    return n;
}

// Polls up to 100 times, 50 ms apart plus each xdotool run, for an exact match; a count that
// overshoots, such as a second pop-up, also ends in false.
bool WaitForVisibleWindows(const XDesktop& desk, int pid, int count) {
    for (int i = 0; i < 100; ++i) {
        if (VisibleWindows(desk, pid) == count) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

}  // namespace

TEST(SlotscanDesktop, TitleNamesTheSimulatedBusAndMenusOpenFromTheKeyboard) {
    XDesktop desk;
    ASSERT_TRUE(desk.Ready()) << desk.Problem();
    Program p(kSlotscan);
    ASSERT_TRUE(p.Start(&desk)) << p.Process().Error();
    const auto main = desk.WaitForWindow(p.Pid(), "SIMULATED BUS");
    ASSERT_TRUE(main) << "the title on a simulated bus ends in SIMULATED BUS; stderr: " << p.Process().Stderr();
    EXPECT_NE(main->title.find("Halvorix PCI Sniffer"), std::string::npos) << main->title;
    // The baseline with no menu open; each keyboard check below expects exactly one window more
    // than this.
    const int alone = VisibleWindows(desk, p.Pid());

    desk.Key(*main, "alt+f");
    EXPECT_TRUE(WaitForVisibleWindows(desk, p.Pid(), alone + 1)) << "Alt+F opens File";
    desk.Screenshot(ArtifactFolder() / "slotscan-alt-f.png");
    // Escape goes twice so the menu is fully closed before the count must return to the baseline;
    // the assert is fatal, since a menu left open would spoil the F10 count.
    desk.Key(*main, "Escape");
    desk.Key(*main, "Escape");
    ASSERT_TRUE(WaitForVisibleWindows(desk, p.Pid(), alone));

    desk.Key(*main, "F10");
    EXPECT_TRUE(WaitForVisibleWindows(desk, p.Pid(), alone + 1)) << "F10 opens the menu bar";
    desk.Key(*main, "Escape");
    desk.Key(*main, "Escape");

    // An empty result means the sniffer did not end within the limit after SIGTERM and was killed;
    // otherwise it must exit with status 0.
    const auto end = p.Terminate();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->Status(), 0);
}
