#include <gtest/gtest.h>

#include <filesystem>

#include "inhouse/IsWin10Unit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "testsupport/Files.h"

namespace fs = std::filesystem;

namespace {
struct Folders {
    testsupport::TempFolder root{"iswin10"};
    fs::path markers = root / "windriver";
    fs::path startup = root / "startup";
    Folders() {
        fs::create_directories(markers);
        fs::create_directories(startup);
    }
    void Touch(const fs::path& p) { testsupport::WriteFile(p, ""); }
};
}  // namespace

TEST(IsWin10, DeviceLibraryBuildChoice) {
    Folders f;
    auto use = [&](bool wow64) { return UseW10DeviceDll(wow64, f.markers.string(), f.startup.string()); };

    EXPECT_FALSE(use(true));  // nothing at all
    fs::create_directory(f.startup / "W10_folder.so");
    EXPECT_FALSE(use(true));  // a folder does not count
    f.Touch(f.startup / "W10_OTHERCARD.so");
    EXPECT_TRUE(use(true));    // any W10_ library switches every card model
    EXPECT_FALSE(use(false));  // never without the 64-bit layer

    fs::remove(f.startup / "W10_OTHERCARD.so");
    f.Touch(f.markers / "ThisIsWin10DevPc.txt");
    EXPECT_TRUE(use(true));
    f.Touch(f.markers / "ThisIsWin7DevPc.txt");
    EXPECT_FALSE(use(true));  // the Win7 marker wins
    EXPECT_FALSE(IsWow64());
}

TEST(IsWin10, DeviceDllPathKeepsTheStemAndEndsInTheLibrarySuffix) {
    EXPECT_EQ("/opt/rt/RT63DLL.so", DeviceDllPath("RT63DLL.DLL", false, "/opt/rt"));
    EXPECT_EQ("/opt/rt/W10_RT61DLL.so", DeviceDllPath("RT61DLL.DLL", true, "/opt/rt"));
    EXPECT_EQ("/opt/rt/Rt61Dll.so", DeviceDllPath("some/where/Rt61Dll.dll", false, "/opt/rt"));

    // Here there is no 64-bit layer, so a W10_ file in the start-up folder changes nothing.
    Folders f;
    f.Touch(f.startup / "W10_RT61DLL.so");
    const std::string saved = StartupDirectory;
    StartupDirectory = f.startup.string();
    EXPECT_EQ(f.startup.string() + "/RT61DLL.so", DeviceDllPath("RT61DLL.DLL"));
    StartupDirectory = saved;
}
