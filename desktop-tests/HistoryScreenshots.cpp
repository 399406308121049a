// desktop_history_screenshots <out-dir> [dpi]: the card windows' "History" tab of both
// consoles on a real display with a window manager, after three minutes on a simulated
// card whose lock drops for 30 s.  Rt61P's channels take the card's internal test
// source, the first one running a bit error rate test with forced errors (set in the
// configuration file it saved at a first start); the Rt60P window is on its History tab
// from the start, so its polls read the Es/No all along.
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "desktop/XDesktop.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDrop = "LockDropAfterMs=80000\r\nLockDropForMs=30000\r\n";

// Sets `key` of `section` in a settings text the console wrote; false when not there.
bool SetKey(std::string& text, const std::string& section, const std::string& key, const std::string& value) {
    const std::size_t start = text.find("[" + section + "]");
    if (start == std::string::npos) return false;
    const std::size_t at = text.find("\n" + key + "=", start);
    if (at == std::string::npos || text.find('[', start + 1) < at) return false;
    const std::size_t from = at + key.size() + 2;
    text.replace(from, text.find('\r', from) - from, value);
    return true;
}

std::string Positions(int mainTop, int cardLeft) {
    return "[Card Position Area CardNum_0]\r\nCard 1_left=" + std::to_string(cardLeft) +
           "\r\nCard 1_top=10\r\nCard 1_WasVisible=YES\r\n[Position Area Main]\r\nLeft=10\r\nTop=" +
           std::to_string(mainTop) + "\r\n";
}

// Ctrl+Tab through the card window's tabs up to its last.
void ToLastTab(const desktop::XDesktop& desk, const desktop::Window& w, int steps) {
    for (int i = 0; i < steps; ++i) {
        desk.Key(w, "ctrl+Tab");
        std::this_thread::sleep_for(300ms);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: desktop_history_screenshots <out-dir> [dpi]\n");
        return 2;
    }
    const fs::path out = argv[1];
    const int dpi = argc > 2 ? std::atoi(argv[2]) : 96;
    const std::vector<std::pair<std::string, std::string>> env{{"QT_FONT_DPI", std::to_string(dpi)}};
    desktop::XDesktop desk(1920, 1200, dpi);  // room for both card windows side by side at 1.5x
    if (!desk.Ready()) {
        std::fprintf(stderr, "no display: %s\n", desk.Problem().c_str());
        return 1;
    }
    fs::create_directories(out);

    desktop::Program rt61({"Rt61P", {"RT61DLL.so"}});
    fs::create_directories(rt61.File("SYSTEM/ERLOGS"));
    testsupport::WriteFile(rt61.File("RT61SIM.INI"),
                           std::string("[Simulator]\r\nCards=1\r\nSeed=7\r\n[Faults]\r\n") + kDrop);
    testsupport::WriteFile(rt61.File("Rt61Last.pos"), Positions(10, 360));
    // A first start writes the full configuration; the test is switched on in it.
    if (!rt61.Start(&desk, env) || !desk.WaitForWindow(rt61.Pid(), "Card 1")) {
        std::fprintf(stderr, "Rt61P did not start: %s\n", rt61.Process().Stderr().c_str());
        return 1;
    }
    rt61.Terminate();
    std::string config = testsupport::ReadFile(rt61.File("RT61CFG.CFG"));
    if (!SetKey(config, "BITSYNC_0_0", "InputSelect", "3") || !SetKey(config, "BITSYNC_0_1", "InputSelect", "3") ||
        !SetKey(config, "BITSYNC_0_0", "BertEnable", "YES") ||
        !SetKey(config, "BITSYNC_0_0", "BertForceError", "YES")) {
        std::fprintf(stderr, "keys missing from the saved configuration:\n%s", config.c_str());
        return 1;
    }
    testsupport::WriteFile(rt61.File("RT61CFG.CFG"), config);

    desktop::Program rt63({"Rt60P", {"RT63DLL.so"}});
    fs::create_directories(rt63.File("SYSTEM/ERLOGS"));
    testsupport::WriteFile(rt63.File("RT63SIM.INI"), std::string("[Simulator]\r\nCards=1\r\nSeed=7\r\n") + kDrop);
    testsupport::WriteFile(rt63.File("Rt63Last.pos"), Positions(560, 1160));

    if (!rt61.Start(&desk, env) || !rt63.Start(&desk, env)) {
        std::fprintf(stderr, "a console did not start\n");
        return 1;
    }
    const auto card61 = desk.WaitForWindow(rt61.Pid(), "Card 1");
    const auto card63 = desk.WaitForWindow(rt63.Pid(), "Card 1");
    if (!card61 || !card63) {
        std::fprintf(stderr, "no card window\n%s%s", rt61.Process().Stderr().c_str(), rt63.Process().Stderr().c_str());
        return 1;
    }
    ToLastTab(desk, *card63, 2);
    std::this_thread::sleep_for(180s);  // through the drop at 80-110 s and 70 s beyond
    ToLastTab(desk, *card61, 4);
    std::this_thread::sleep_for(2s);
    int failures = 0;
    for (const auto& [w, name] : {std::pair{*card61, "rt61"}, std::pair{*card63, "rt63"}}) {
        const fs::path png = out / (std::string(name) + "-history-" + std::to_string(dpi) + "dpi.png");
        if (desk.Run("import", {"-frame", "-window", w.id, png.string()}).status != 0)
            ++failures;
        else
            std::printf("%s  %s\n", png.c_str(), w.title.c_str());
    }
    rt61.Terminate();
    rt63.Terminate();
    return failures == 0 ? 0 : 1;
}
