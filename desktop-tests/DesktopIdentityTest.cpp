// What a desktop shows of a program's windows: the menu groups them under its entry by
// the entry's StartupWMClass, which must be one of the two names in their WM_CLASS, and
// shows their icon (_NET_WM_ICON), which must be the program's own in every size.
#include <gtest/gtest.h>

#include <QImage>
#include <QRgb>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "desktop/XDesktop.h"

namespace fs = std::filesystem;
using desktop::Program;
using desktop::ProgramSpec;
using desktop::XDesktop;

namespace {

struct Entry {
    const char* appId;
    ProgramSpec spec;
    bool menuEntry = true;  // Logpane, started by the sniffer, has none
};

void PrintTo(const Entry& e, std::ostream* os) { *os << e.spec.program; }

std::string StartupWmClass(const std::string& appId) {
    const fs::path file = fs::path(SUITE_SOURCE_DIR) / "packaging/desktop" / (appId + ".desktop");
    const std::string text = testsupport::ReadFile(file);
    std::smatch m;
    return std::regex_search(text, m, std::regex("(^|\n)StartupWMClass=([^\r\n]*)")) ? m[2].str() : "";
}

// The images of a window's _NET_WM_ICON: per image its width, height and ARGB pixels.
std::vector<std::vector<uint32_t>> WindowIcons(const XDesktop& desk, const std::string& window) {
    // xprop cuts a property at 250,000 bytes unless told otherwise; the 256x256 image alone is 262,144.
    const auto out = desk.Run(
        "xprop", {"-id", window, "-notype", "-len", "16000000", "-f", "_NET_WM_ICON", "32c", "=$0+", "_NET_WM_ICON"});
    std::vector<std::vector<uint32_t>> icons;
    const size_t equals = out.out.find('=');
    if (out.status != 0 || equals == std::string::npos) return icons;
    std::vector<uint32_t> values;
    std::istringstream in(out.out.substr(equals + 1));
    for (std::string word; std::getline(in, word, ',');) values.push_back(static_cast<uint32_t>(std::stoul(word)));
    for (size_t at = 0; at + 2 <= values.size();) {
        const size_t pixels = size_t{values[at]} * values[at + 1];
        if (at + 2 + pixels > values.size()) break;
        icons.emplace_back(values.begin() + at, values.begin() + at + 2 + pixels);
        at += 2 + pixels;
    }
    return icons;
}

// The packaged PNG of `appId` in one size, as the window property carries it.
std::vector<uint32_t> PackagedIcon(const std::string& appId, int size) {
    const std::string file = std::string(SUITE_SOURCE_DIR) + "/packaging/icons/png/" + std::to_string(size) + "x" +
                             std::to_string(size) + "/" + appId + ".png";
    const QImage image = QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_ARGB32);
    std::vector<uint32_t> icon{static_cast<uint32_t>(image.width()), static_cast<uint32_t>(image.height())};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) icon.push_back(image.pixel(x, y));
    return icon;
}

// Whether a window's icon image is the packaged one. Qt hands the window its pixels
// through premultiplied alpha, so a half-transparent pixel's colour may come back rounded:
// compared premultiplied, within one step.
bool SameIcon(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& packaged) {
    if (shown.size() != packaged.size() || shown.size() < 2 || shown[0] != packaged[0] || shown[1] != packaged[1])
        return false;
    for (size_t i = 2; i < shown.size(); ++i) {
        const QRgb a = qPremultiply(shown[i]), b = qPremultiply(packaged[i]);
        if (qAlpha(a) != qAlpha(b) || std::abs(qRed(a) - qRed(b)) > 1 || std::abs(qGreen(a) - qGreen(b)) > 1 ||
            std::abs(qBlue(a) - qBlue(b)) > 1)
            return false;
    }
    return true;
}

class DesktopIdentity : public ::testing::TestWithParam<Entry> {};

TEST_P(DesktopIdentity, WindowsCarryTheEntrysClassAndTheProgramsIcon) {
    const Entry& e = GetParam();
    const std::string wanted = e.menuEntry ? StartupWmClass(e.appId) : "";
    ASSERT_TRUE(!e.menuEntry || !wanted.empty()) << e.appId << ".desktop has no StartupWMClass";

    XDesktop desk;
    ASSERT_TRUE(desk.Ready()) << desk.Problem();
    Program program(e.spec);
    ASSERT_TRUE(program.Start(&desk));
    const auto windows = desk.WindowsOf(program.Pid());
    ASSERT_FALSE(windows.empty()) << e.spec.program << " mapped no window";
    for (const auto& w : windows) {
        const auto icons = WindowIcons(desk, w.id);
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            const auto packaged = PackagedIcon(e.appId, size);
            ASSERT_EQ(packaged.size(), 2 + size_t(size) * size) << e.appId << " has no " << size << " PNG";
            EXPECT_TRUE(std::any_of(icons.begin(), icons.end(), [&](const auto& i) { return SameIcon(i, packaged); }))
                << w.title << " shows no icon of " << e.appId << " in " << size << "x" << size << " (" << icons.size()
                << " images)";
        }
        if (!e.menuEntry) continue;
        const auto out = desk.Run("xprop", {"-id", w.id, "WM_CLASS"});
        ASSERT_EQ(out.status, 0) << out.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out.out, m, std::regex("= \"([^\"]*)\", \"([^\"]*)\"")))
            << "no WM_CLASS on " << w.title << ": " << out.out;
        EXPECT_TRUE(m[1] == wanted || m[2] == wanted)
            << w.title << " has WM_CLASS " << out.out << " but the entry says " << wanted;
    }
    const auto end = program.Terminate();
    ASSERT_TRUE(end.has_value()) << e.spec.program << " did not end on SIGTERM";
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DesktopIdentity,
    ::testing::Values(Entry{"org.telemetrysuite.Rt61P", {"Rt61P", {"RT61DLL.so"}}},
                      Entry{"org.telemetrysuite.Rt60P", {"Rt60P", {"RT63DLL.so"}}},
                      Entry{"org.telemetrysuite.Slotscan",
                            {"Slotscan", {"Logpane", SUITE_SOURCE_DIR "/pci-driver/examples/SimulatedPciBus.txt"}}},
                      Entry{"org.telemetrysuite.Logpane", {"Logpane", {}}, false}),
    [](const ::testing::TestParamInfo<Entry>& p) { return std::string(p.param.spec.program); });

}  // namespace
