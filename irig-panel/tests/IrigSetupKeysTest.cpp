/*
 * Checks the IRIG text tables, the status row text and the simulated status, then the setup keys
 * written to a file and read back, including missing keys, an unknown format index and a missing
 * section.
 */
#include <gtest/gtest.h>

#include <string>

#include "inhouse/IniProfile.h"
#include "inhouse/SettingsText.h"
#include "irig/IrigSetupKeys.h"
#include "testsupport/Files.h"

TEST(IrigTexts, TablesAndStatusDisplay) {
    EXPECT_EQ(irig::FormatText(2), "IRIG G");
    EXPECT_EQ(irig::FormatText(3), "");
    EXPECT_EQ(irig::TrackText(1), "HALF RATE");
    EXPECT_EQ(irig::FormatIndex("IRIG A"), 1);
    // FormatIndex needs the exact text: a case change or a leading space falls back to index 0.
    EXPECT_EQ(irig::FormatIndex("irig a"), 0);
    EXPECT_EQ(irig::FormatIndex(" IRIG G"), 0);

    devapi::IrigSetup s;
    EXPECT_EQ(irig::StatusDisplayText(s, 3), "INTERNAL RTC");
    EXPECT_EQ(irig::SimulatedStatus(s), 1);
    s.SourceExternal = 1;
    EXPECT_EQ(irig::SimulatedStatus(s), 3);
    EXPECT_EQ(irig::StatusDisplayText(s, 3), "FLYWHEEL");
    EXPECT_EQ(irig::StatusDisplayText(s, 5), "RTC");
    // A status code past the end of the table has no text, even with an external source.
    EXPECT_EQ(irig::StatusDisplayText(s, 9), "");
    s.FlywheelEnabled = 0;
    EXPECT_EQ(irig::SimulatedStatus(s), 2);
}

TEST(IrigKeys, WrittenInOrderAndReadBack) {
    testsupport::TempFolder folder("irigkeys");
    const std::string file = folder / "SETUP.RT61";
    devapi::IrigSetup s;
    s.SourceFormat = 2;
    s.SourceExternal = 1;
    s.GeneratorFormat = 7;  // no text of its own: written as the first format
    inhouse::inifile::SettingsText text;
    ASSERT_TRUE(irig::WriteIrigSetupKeys(text, "IRIG_0", s));
    ASSERT_TRUE(testsupport::WriteFile(file, text.Text()));
    // The keys come out in fixed order with CRLF line ends, true flags as "YES", and the
    // out-of-range generator format as "IRIG B".
    EXPECT_EQ(testsupport::ReadFile(file),
              "[IRIG_0]\r\nSourceFormat=IRIG G\r\nSourceExternal=YES\r\nFlywheelEnabled=YES\r\n"
              "GeneratorFormat=IRIG B\r\n");
    devapi::IrigSetup back;
    irig::ReadIrigSetupKeys(file, "IRIG_0", back);
    EXPECT_EQ(back.SourceFormat, 2);
    EXPECT_EQ(back.SourceExternal, 1);
    EXPECT_EQ(back.FlywheelEnabled, 1);
    // The 7 written as "IRIG B" comes back as 0.
    EXPECT_EQ(back.GeneratorFormat, 0);
}

TEST(IrigKeys, MissingKeysGiveFormatZeroAndLeaveTheFlags) {
    testsupport::TempFolder folder("irigkeys");
    const std::string file = folder / "SETUP.RT61";
    // A file with plain LF line ends and no SourceExternal or GeneratorFormat key.
    ASSERT_TRUE(testsupport::WriteFile(file, "[IRIG_3]\nSourceFormat=IRIG G\nFlywheelEnabled=no\n"));
    devapi::IrigSetup s;
    s.SourceExternal = 1;
    s.GeneratorFormat = 2;
    irig::ReadIrigSetupKeys(file, "IRIG_3", s);
    EXPECT_EQ(s.SourceFormat, 2);
    EXPECT_EQ(s.GeneratorFormat, 0);
    EXPECT_EQ(s.SourceExternal, 1);   // missing: unchanged
    // A flag read as "no" is false.
    EXPECT_EQ(s.FlywheelEnabled, 0);  // present but not "YES"

    devapi::IrigSetup other;
    other.SourceFormat = 1;
    // A section not in the file: the format falls back to 0 whatever the record held.
    irig::ReadIrigSetupKeys(file, "IRIG_9", other);
    EXPECT_EQ(other.SourceFormat, 0);
}
