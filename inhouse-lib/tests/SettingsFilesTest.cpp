/*
 * Exercises the settings-file readers and writers against a CRLF file written fresh into a
 * temporary folder for each test. A reader is expected to return true and fill the variable only
 * when the file, section and key exist and the text is valid for the type; otherwise the variable
 * keeps what it held. Writers are checked by comparing the exact bytes they produce and then
 * reading the values back. The file-name and read-only helpers get tables of their own.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "inhouse/QelBorFilesUnit.h"
#include "testsupport/Files.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

class SettingsFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = folder / "RT61CFG.CFG";
        // Holds one key for each reader case: a bad integer, a negative, hex digits, upper-case
        // and lower-case yes, a sentinel text, and a 2000-character value.
        WriteFile(file, "[Setup]\r\nRate=1000\r\nBad=12x\r\nNeg=-5\r\nHex=1F\r\nFlag=YES\r\nLower=yes\r\n"
                        "Sentinel=BOGUS SECTION or KEY\r\nLong=" +
                            std::string(2000, 'a') + "\r\n");
    }
    TempFolder folder;
    std::string file;
};

TEST_F(SettingsFilesTest, ReadersLeaveTheValueAloneUnlessPresentAndValid) {
    int32_t i = 77;
    EXPECT_TRUE(ReadIniInteger(file, "Setup", "Rate", i));
    EXPECT_EQ(i, 1000);
    i = 77;
    EXPECT_FALSE(ReadIniInteger(file, "Setup", "Missing", i));
    // "12x" is rejected as a whole rather than read as 12.
    EXPECT_FALSE(ReadIniInteger(file, "Setup", "Bad", i));
    EXPECT_FALSE(ReadIniInteger(file, "Nowhere", "Rate", i));
    EXPECT_FALSE(ReadIniInteger(folder / "absent.cfg", "Setup", "Rate", i));
    EXPECT_EQ(i, 77);
    EXPECT_TRUE(ReadIniInteger(file, "Setup", "Neg", i));
    EXPECT_EQ(i, -5);

    uint32_t u = 9;
    EXPECT_TRUE(ReadIniUnsigned(file, "Setup", "Hex", u, 16));
    EXPECT_EQ(u, 31u);
    u = 9;
    // "1F" reads as 31 only in base 16; in base 10 it fails. "-5" fails as an unsigned value, so u
    // stays 9.
    EXPECT_FALSE(ReadIniUnsigned(file, "Setup", "Hex", u, 10));
    EXPECT_FALSE(ReadIniUnsigned(file, "Setup", "Neg", u, 10));
    EXPECT_EQ(u, 9u);

    bool b = false;
    EXPECT_TRUE(ReadIniBool(file, "Setup", "Flag", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(ReadIniBool(file, "Setup", "Lower", b));  // present, but only "YES" is yes
    EXPECT_FALSE(b);
    b = true;
    EXPECT_FALSE(ReadIniBool(file, "Setup", "Missing", b));
    EXPECT_TRUE(b);

    std::string s = "keep";
    EXPECT_FALSE(ReadIniString(file, "Setup", "Sentinel", s));  // a stored sentinel reads as missing
    EXPECT_EQ(s, "keep");
    EXPECT_TRUE(ReadIniString(file, "Setup", "Long", s));
    // The 2000-character value comes back cut to 1023 characters.
    EXPECT_EQ(s, std::string(1023, 'a'));
}

TEST_F(SettingsFilesTest, WritersRoundTrip) {
    std::string out = folder / "new.cfg";
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int; the file must
    // show the full minimum.
    ASSERT_TRUE(WriteIniInteger(out, "S", "Signed", -2147483647 - 1));
    ASSERT_TRUE(WriteIniInteger(out, "S", "Unsigned", 4294967295u));
    ASSERT_TRUE(WriteIniBool(out, "S", "On", true));
    ASSERT_TRUE(WriteIniBool(out, "S", "Off", false));
    ASSERT_TRUE(WriteIniString(out, "S", "Name", "Station"));
    EXPECT_EQ(ReadFile(out),
              "[S]\r\nSigned=-2147483648\r\nUnsigned=4294967295\r\nOn=YES\r\nOff=NO\r\nName=Station\r\n");
    uint32_t u = 0;
    EXPECT_TRUE(ReadIniUnsigned(out, "S", "Unsigned", u, 10));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_TRUE(FlushSettingsFile(out));
    // A file in a folder that does not exist cannot be created, so the writer returns false.
    EXPECT_FALSE(WriteIniString(folder / "missing/x.cfg", "S", "k", "v"));
}

TEST(FileNameStemTest, Table) {
    struct Row {
        const char* path;
        const char* stem;
    } rows[] = {
        {"RT61DLL.DLL", "RT61DLL"},
        {"/a/b/setup.cfg", "setup"},
        {"  /a/b/setup.tar.gz  ", "setup"},
        {"/a/b/", ""},
        {"", ""},
        {"noext", "noext"},
    };
    // The stem drops surrounding spaces, the folders and everything from the first dot, so
    // "setup.tar.gz" gives "setup". A path that ends in a slash gives an empty stem.
    for (const auto& r : rows) EXPECT_EQ(FileNameStem(r.path), r.stem) << r.path;
    // Longer names are cut to 259 characters.
    EXPECT_EQ(FileNameStem(std::string(300, 'x') + ".cfg"), std::string(259, 'x'));
}

TEST(FileIsProtectedTest, MissingPlainAndReadOnly) {
    TempFolder folder;
    std::string f = folder / "a.cfg";
    EXPECT_FALSE(FileIsProtected(f));
    WriteFile(f, "x");
    // A missing file and a writable file both count as unprotected; the check answers true only
    // after the mode is set to 0444.
    EXPECT_FALSE(FileIsProtected(f));
    ::chmod(f.c_str(), 0444);
    EXPECT_TRUE(FileIsProtected(f));
}

}  // namespace
