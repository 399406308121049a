#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "IniProfile.h"
#include "IrigSetupKeys.h"
#include "console/SettingsText.h"

namespace {

struct TempFile {
    std::string dir;
    std::string path;
    TempFile() {
        char pattern[] = "/tmp/irigkeys-XXXXXX";
        dir = mkdtemp(pattern);
        path = dir + "/SETUP.RT61";
    }
    ~TempFile() { std::filesystem::remove_all(dir); }
    void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string Read() const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

}  // namespace

TEST(IrigTexts, TablesAndStatusDisplay) {
    EXPECT_EQ(irig::FormatText(2), "IRIG G");
    EXPECT_EQ(irig::FormatText(3), "");
    EXPECT_EQ(irig::TrackText(1), "HALF RATE");
    EXPECT_EQ(irig::FormatIndex("IRIG A"), 1);
    EXPECT_EQ(irig::FormatIndex("irig a"), 0);
    EXPECT_EQ(irig::FormatIndex(" IRIG G"), 0);

    devapi::IrigSetup s;
    EXPECT_EQ(irig::StatusDisplayText(s, 3), "INTERNAL RTC");
    EXPECT_EQ(irig::SimulatedStatus(s), 1);
    s.SourceExternal = 1;
    EXPECT_EQ(irig::SimulatedStatus(s), 3);
    EXPECT_EQ(irig::StatusDisplayText(s, 3), "FLYWHEEL");
    EXPECT_EQ(irig::StatusDisplayText(s, 5), "RTC");
    EXPECT_EQ(irig::StatusDisplayText(s, 9), "");
    s.FlywheelEnabled = 0;
    EXPECT_EQ(irig::SimulatedStatus(s), 2);
}

TEST(IrigKeys, WrittenInOrderAndReadBack) {
    TempFile f;
    devapi::IrigSetup s;
    s.SourceFormat = 2;
    s.SourceExternal = 1;
    s.GeneratorFormat = 7;  // no text of its own: written as the first format
    console::SettingsText text;
    ASSERT_TRUE(irig::WriteIrigSetupKeys(text, "IRIG_0", s));
    f.Write(text.Text());
    EXPECT_EQ(f.Read(),
              "[IRIG_0]\r\nSourceFormat=IRIG G\r\nSourceExternal=YES\r\nFlywheelEnabled=YES\r\n"
              "GeneratorFormat=IRIG B\r\n");
    devapi::IrigSetup back;
    irig::ReadIrigSetupKeys(f.path, "IRIG_0", back);
    EXPECT_EQ(back.SourceFormat, 2);
    EXPECT_EQ(back.SourceExternal, 1);
    EXPECT_EQ(back.FlywheelEnabled, 1);
    EXPECT_EQ(back.GeneratorFormat, 0);
}

TEST(IrigKeys, MissingKeysGiveFormatZeroAndLeaveTheFlags) {
    TempFile f;
    f.Write("[IRIG_3]\nSourceFormat=IRIG G\nFlywheelEnabled=no\n");
    devapi::IrigSetup s;
    s.SourceExternal = 1;
    s.GeneratorFormat = 2;
    irig::ReadIrigSetupKeys(f.path, "IRIG_3", s);
    EXPECT_EQ(s.SourceFormat, 2);
    EXPECT_EQ(s.GeneratorFormat, 0);
    EXPECT_EQ(s.SourceExternal, 1);   // missing: unchanged
    EXPECT_EQ(s.FlywheelEnabled, 0);  // present but not "YES"

    devapi::IrigSetup other;
    other.SourceFormat = 1;
    irig::ReadIrigSetupKeys(f.path, "IRIG_9", other);
    EXPECT_EQ(other.SourceFormat, 0);
}
