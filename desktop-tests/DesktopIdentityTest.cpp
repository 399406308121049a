// What a desktop menu relies on to group a program's windows under its entry: the
// entry's StartupWMClass must be one of the two names in the windows' WM_CLASS.
#include <gtest/gtest.h>

#include <regex>

#include "XDesktop.h"

namespace fs = std::filesystem;
using desktop::Program;
using desktop::ProgramSpec;
using desktop::XDesktop;

namespace {

struct Entry {
    const char* appId;
    ProgramSpec spec;
};

void PrintTo(const Entry& e, std::ostream* os) { *os << e.spec.program; }

std::string StartupWmClass(const std::string& appId) {
    const fs::path file = fs::path(SUITE_SOURCE_DIR) / "packaging/desktop" / (appId + ".desktop");
    const std::string text = testsupport::ReadFile(file);
    std::smatch m;
    return std::regex_search(text, m, std::regex("(^|\n)StartupWMClass=([^\r\n]*)")) ? m[2].str() : "";
}

class DesktopIdentity : public ::testing::TestWithParam<Entry> {};

TEST_P(DesktopIdentity, StartupWmClassNamesTheRunningWindows) {
    const Entry& e = GetParam();
    const std::string wanted = StartupWmClass(e.appId);
    ASSERT_FALSE(wanted.empty()) << e.appId << ".desktop has no StartupWMClass";

    XDesktop desk;
    ASSERT_TRUE(desk.Ready()) << desk.Problem();
    Program program(e.spec);
    ASSERT_TRUE(program.Start(&desk));
    const auto windows = desk.WindowsOf(program.Pid());
    ASSERT_FALSE(windows.empty()) << e.spec.program << " mapped no window";
    for (const auto& w : windows) {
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
                            {"Slotscan", {"Logpane", SUITE_SOURCE_DIR "/pci-driver/examples/SimulatedPciBus.txt"}}}),
    [](const ::testing::TestParamInfo<Entry>& p) { return std::string(p.param.spec.program); });

}  // namespace
