// desktop_screenshots <out-dir> <dpi>: every window of each program, on a real display
// with a window manager, each card window once per tab (Ctrl+Tab steps through them).
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "desktop/XDesktop.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Shot {
    desktop::ProgramSpec spec;
    const char* simulatorIni;
    const char* positions;  // opens the card windows at start
    int windows;
    std::vector<const char*> tabs;  // of the card windows, in order: part of the file names
};

// The sniffer after a sniff, then the log it wrote in the Logpane its View menu starts.
int SniffAndViewTheLog(const desktop::XDesktop& desk, desktop::Program& p, const fs::path& out, int dpi) {
    const auto main = desk.WindowsOf(p.Pid()).front();
    // The button runs from 152 px to 180 px short of the right edge, 6 px below the menu
    // bar and 25 px high (scaled with the dpi): its middle, 45 px down, is on it at 96 and 120.
    desk.Click(main, main.client.width / 2 - 14, 45);
    std::this_thread::sleep_for(3s);
    int failures = 0;
    const std::string tag = "-" + std::to_string(dpi) + "dpi.png";
    if (desk.Run("import", {"-frame", "-window", main.id, (out / ("Slotscan-after-sniff" + tag)).string()}).status != 0)
        ++failures;
    desk.Click(main, 48, 10);  // "View"
    std::this_thread::sleep_for(500ms);
    desk.Key(main, "Down");
    desk.Key(main, "Return");  // "Error Log"
    for (int tries = 0; tries < 50; ++tries) {
        const desktop::Output found = desk.Run("xdotool", {"search", "--onlyvisible", "--name", "^Logpane"});
        if (found.status == 0 && !found.out.empty()) {
            std::this_thread::sleep_for(1s);
            const std::string id = found.out.substr(0, found.out.find('\n'));
            if (desk.Run("import", {"-frame", "-window", id, (out / ("Logpane-main" + tag)).string()}).status != 0)
                ++failures;
            return failures;
        }
        std::this_thread::sleep_for(200ms);
    }
    std::fprintf(stderr, "Logpane: no window after View > Error Log\n");
    return failures + 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: desktop_screenshots <out-dir> <dpi>\n");
        return 2;
    }
    const fs::path out = argv[1];
    const int dpi = std::atoi(argv[2]);
    const std::string cards = "[Card Position Area CardNum_0]\r\nCard 1_left=360\r\nCard 1_top=10\r\n"
                              "Card 1_WasVisible=YES\r\n[Position Area Main]\r\nLeft=10\r\nTop=10\r\n";
    const Shot shots[] = {
        {{"Rt61P", {"RT61DLL.so"}},
         "RT61SIM.INI",
         "Rt61Last.pos",
         2,
         {"setup", "link-analysis-1", "link-analysis-2", "irig", "history"}},
        {{"Rt60P", {"RT63DLL.so"}}, "RT63SIM.INI", "Rt63Last.pos", 2, {"setup", "link-analysis", "history"}},
        {{"Slotscan", {"Logpane", SUITE_SOURCE_DIR "/pci-driver/examples/SimulatedPciBus.txt"}},
         nullptr,
         nullptr,
         1,
         {}},
    };
    desktop::XDesktop desk(1280, 1024, dpi);
    if (!desk.Ready()) {
        std::fprintf(stderr, "no display: %s\n", desk.Problem().c_str());
        return 1;
    }
    fs::create_directories(out);
    int failures = 0;
    for (const Shot& s : shots) {
        desktop::Program p(s.spec);
        fs::create_directories(p.File("SYSTEM/ERLOGS"));
        if (s.simulatorIni) testsupport::WriteFile(p.File(s.simulatorIni), "[Simulator]\r\nCards=2\r\nSeed=7\r\n");
        if (s.positions) testsupport::WriteFile(p.File(s.positions), cards);
        if (!p.Start(&desk, {{"QT_FONT_DPI", std::to_string(dpi)}})) {
            std::fprintf(stderr, "%s: %s\n", s.spec.program.c_str(), p.Process().Error().c_str());
            ++failures;
            continue;
        }
        auto windows = desk.WindowsOf(p.Pid(), std::size_t(s.windows));
        std::this_thread::sleep_for(2s);  // let the panels fill in
        int n = 0;
        for (const auto& w : desk.WindowsOf(p.Pid(), std::size_t(s.windows))) {
            const bool card = !s.tabs.empty() && w.client.height > 200;
            const int pages = card ? int(s.tabs.size()) : 1;
            for (int tab = 0; tab < pages; ++tab) {
                if (tab > 0) {
                    desk.Key(w, "ctrl+Tab");
                    std::this_thread::sleep_for(500ms);
                }
                const std::string what = card ? std::string("card-") + s.tabs[std::size_t(tab)] : "main";
                ++n;
                const fs::path png = out / (s.spec.program + "-" + what + "-" + std::to_string(dpi) + "dpi.png");
                if (desk.Run("import", {"-frame", "-window", w.id, png.string()}).status != 0)
                    ++failures;
                else
                    std::printf("%s  %s\n", png.c_str(), w.title.c_str());
            }
        }
        if (n == 0) {
            std::fprintf(stderr, "%s: no window\n%s", s.spec.program.c_str(), p.Process().Stderr().c_str());
            ++failures;
        }
        if (s.spec.program == "Slotscan" && n > 0) failures += SniffAndViewTheLog(desk, p, out, dpi);
        p.Terminate();
    }
    return failures == 0 ? 0 : 1;
}
