/*
 * Tests the INI profile reader and writer against a CRLF fixture that is copied fresh into a
 * temporary folder for each test. SetUp keeps the copy's starting bytes in original, so a write
 * test can build the exact expected file by editing that string and then comparing whole contents.
 * Get passes kMissing as the default, which tells a lookup that found nothing apart from one that
 * found an empty value. The tests cover lookup rules, default and size truncation, in-place edits,
 * appends, deletion, refused writes, file mode, leftover temporary files and unreadable input.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "inhouse/IniProfile.h"
#include "testsupport/Files.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

using inhouse::inifile::GetProfileString;
using inhouse::inifile::WriteProfileString;

namespace {

// Default used by Get and by most direct calls. The same text is also the value of the fixture's
// Bogus entry, which NewKeyGoesAfterTheSectionsLastEntry searches for.
const std::string kMissing = "BOGUS SECTION or KEY";

class IniProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = folder / "setup.ini";
        std::filesystem::copy_file(INHOUSE_TEST_FIXTURES "/windows-setup.ini", file);
        // Snapshot of the untouched bytes; write tests derive their expected file from it by small
        // targeted edits.
        original = ReadFile(file);
    }
    std::string Get(const std::string& section, const std::string& key) {
        return GetProfileString(file, section, key, kMissing);
    }
    TempFolder folder;
    std::string file;
    std::string original;
};

TEST_F(IniProfileTest, ReadsAWindowsWrittenFile) {
    // Each row is one section/key lookup and its expected answer. kMissing as the expected value
    // means the lookup must fall back to the default.
    struct Row {
        const char* section;
        const char* key;
        const char* expected;
    } rows[] = {
        {"General", "Version", "2.04"},            // first of duplicate keys
        {"GENERAL", "version", "2.04"},            // names match in any case
        {" General ", " Version ", "2.04"},        // outer spaces of the arguments ignored
        {"General", "Title", "Ground Station 1"},  // spacing and one pair of quotes removed
        {"General", "quoted", "  padded  "},       // blanks inside quotes kept
        {"General", "Mismatch", "\"open"},
        {"General", "Doubled", "\"x\""},
        {"General", "Comment", "v ; not a comment"},
        {"General", "#Hash", "ordinary"},
        {"General", ";Hidden", kMissing.c_str()},  // comment lines are not keys
        {"General", "NoEquals", kMissing.c_str()},
        {"General", "Empty", ""},  // present and empty, not the default
        {"General", "Spaces", ""},
        {"General", "Equation", "= x"},       // split at the first "="
        {"Channel 1", "BitRate", "1000000"},  // first copy of a duplicated section
        {"channel 1", "LoopBw", "2"},         // tabs around key and value
        {"Channel 1", "Flag", "YES"},
        {"Broken", "Key", "inside broken"},  // "[Name" without "]" opens Name
        {"Nowhere", "Key", kMissing.c_str()},
        {"General", "Absent", kMissing.c_str()},
    };
    // The streamed section and key name the row that failed, since every row reports from this one
    // line.
    for (const auto& r : rows) EXPECT_EQ(Get(r.section, r.key), r.expected) << r.section << "/" << r.key;
}

TEST_F(IniProfileTest, DefaultAndTruncationRules) {
    EXPECT_EQ(GetProfileString(file, "x", "y", "dflt   "), "dflt");  // default minus trailing spaces
    // The size counts a terminating NUL, so at most size-1 characters come back. Size 3 gives "2."
    // from 2.04, and sizes 1 and 0 give an empty string.
    EXPECT_EQ(GetProfileString(file, "General", "Version", kMissing, 3), "2.");
    EXPECT_EQ(GetProfileString(file, "General", "Version", kMissing, 1), "");
    EXPECT_EQ(GetProfileString(file, "General", "Version", kMissing, 0), "");
    // Truncation applies to the default too: size 4 keeps abc from abcdef.
    EXPECT_EQ(GetProfileString(file, "x", "y", "abcdef", 4), "abc");
    EXPECT_EQ(GetProfileString(folder / "none.ini", "a", "b", "d"), "d");
}

TEST_F(IniProfileTest, ReplacingAKeyChangesOnlyItsLine) {
    // Section and key match in any case, but the rewritten line keeps the file's own spelling,
    // Title.
    ASSERT_TRUE(WriteProfileString(file, "general", "TITLE", std::string("Station 2")));
    std::string expected = original;
    // 30 is the length of the padded, quoted Title line body. Only that body changes; its line end
    // and all other bytes stay.
    expected.replace(expected.find("  Title = \"Ground Station 1\"  "), 30, "Title=Station 2");
    EXPECT_EQ(ReadFile(file), expected);
    EXPECT_EQ(Get("General", "Title"), "Station 2");
}

TEST_F(IniProfileTest, NewKeyGoesAfterTheSectionsLastEntry) {
    // Both keys land after Bogus, the last entry of the first Channel 1 section, in the order
    // written and with CRLF ends.
    ASSERT_TRUE(WriteProfileString(file, "Channel 1", "Detector", std::string("NRZ")));
    ASSERT_TRUE(WriteProfileString(file, "Channel 1", "Phase", std::string("0")));
    std::string expected = original;
    const std::string anchor = "Bogus=BOGUS SECTION or KEY\r\n";
    expected.insert(expected.find(anchor) + anchor.size(), "Detector=NRZ\r\nPhase=0\r\n");
    EXPECT_EQ(ReadFile(file), expected);
}

TEST_F(IniProfileTest, NewSectionAtTheEnd) {
    // The section name is trimmed before the header is written, and the missing section is
    // appended with its key at the file's end.
    ASSERT_TRUE(WriteProfileString(file, " Irig ", "Code", std::string("B")));
    EXPECT_EQ(ReadFile(file), original + "[Irig]\r\nCode=B\r\n");
    // An unterminated last line gets its line end first; LF lines stay LF.
    WriteFile(file, "[A]\nx=1");
    ASSERT_TRUE(WriteProfileString(file, "B", "y", std::string("2")));
    // The missing final line end is added as CRLF before the new section, while the existing LF
    // after [A] stays as it is.
    EXPECT_EQ(ReadFile(file), "[A]\nx=1\r\n[B]\r\ny=2\r\n");
    ASSERT_TRUE(WriteProfileString(file, "A", "z", std::string("3")));
    // z goes after x, the last entry of A, and ahead of the header of B.
    EXPECT_EQ(ReadFile(file), "[A]\nx=1\r\nz=3\r\n[B]\r\ny=2\r\n");
}

TEST_F(IniProfileTest, NewFileAndEmptySectionName) {
    std::string fresh = folder / "fresh.ini";
    // The write creates the file, and an empty value still writes the key as k=.
    ASSERT_TRUE(WriteProfileString(fresh, "S", "k", std::string("")));
    EXPECT_EQ(ReadFile(fresh), "[S]\r\nk=\r\n");
    ASSERT_TRUE(WriteProfileString(fresh, "", "k", std::string("v")));
    EXPECT_EQ(GetProfileString(fresh, "", "k", kMissing), "v");
    // An empty section name is a real section, written as [] and readable back.
    EXPECT_EQ(ReadFile(fresh), "[S]\r\nk=\r\n[]\r\nk=v\r\n");
}

TEST_F(IniProfileTest, DeletingKeysAndSections) {
    ASSERT_TRUE(WriteProfileString(file, "Channel 1", "Flag", std::nullopt));
    EXPECT_EQ(Get("Channel 1", "Flag"), kMissing);
    std::string afterKey = original;
    // 10 is the length of Flag=YES plus CRLF.
    afterKey.erase(afterKey.find("Flag=YES\r\n"), 10);
    EXPECT_EQ(ReadFile(file), afterKey);
    // Deleting a key that is already absent still succeeds and changes nothing.
    ASSERT_TRUE(WriteProfileString(file, "Channel 1", "Flag", std::nullopt));  // already gone
    EXPECT_EQ(ReadFile(file), afterKey);

    WriteFile(file, "[A]\r\na=1\r\n; about A\r\n[B]\r\nb=2\r\n");
    // A nullopt key deletes the whole section, matched in any case. The comment just above [B]
    // survives, so it is kept with the header that follows it.
    ASSERT_TRUE(WriteProfileString(file, "a", std::nullopt, std::nullopt));
    EXPECT_EQ(ReadFile(file), "; about A\r\n[B]\r\nb=2\r\n");

    std::string none = folder / "none.ini";
    // Deleting from a file that does not exist succeeds without creating the file.
    EXPECT_TRUE(WriteProfileString(none, "A", "k", std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(none));
}

TEST_F(IniProfileTest, SameValueLeavesTheFileAlone) {
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_TRUE(WriteProfileString(file, "General", "Version", std::string("2.04")));
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // An equal inode shows the file was not replaced when the stored value already matched.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(IniProfileTest, RefusedWrites) {
    // Every refusal here must leave the file untouched. The cases are a missing folder, a value
    // whose line breaks would inject a section, a section name with a newline and a key containing
    // an equals sign.
    EXPECT_FALSE(WriteProfileString(folder / "no/such/folder.ini", "S", "k", std::string("v")));
    EXPECT_FALSE(WriteProfileString(file, "S", "k", std::string("a\r\n[Evil]\r\nx=1")));
    EXPECT_FALSE(WriteProfileString(file, "S\n", "k", std::string("v")));
    EXPECT_FALSE(WriteProfileString(file, "S", "k=1", std::string("v")));
    EXPECT_EQ(ReadFile(file), original);
    ::chmod(file.c_str(), 0444);
    EXPECT_FALSE(WriteProfileString(file, "General", "Version", std::string("3")));
    EXPECT_EQ(ReadFile(file), original);
}

TEST_F(IniProfileTest, WritesLeaveNoTemporaryFilesAndKeepTheMode) {
    ::chmod(file.c_str(), 0640);
    // Fifty separate writes, each adding a key.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(WriteProfileString(file, "Many", "Key" + std::to_string(i), std::to_string(i)));
    EXPECT_EQ(Get("Many", "key49"), "49");
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(folder.Path())) {
        (void)e;
        ++entries;
    }
    // Only the profile itself may remain in the folder after the writes.
    EXPECT_EQ(entries, 1u);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The rewritten file keeps the mode that was set before the writes.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(inhouse::inifile::FlushProfile(file));
    EXPECT_FALSE(inhouse::inifile::FlushProfile(folder / "none.ini"));
}

TEST_F(IniProfileTest, SeesChangesMadeByOthersAtOnce) {
    EXPECT_EQ(Get("General", "Version"), "2.04");
    std::string changed = original;
    changed.replace(changed.find("2.04"), 4, "3.05");  // same size, same moment
    WriteFile(file, changed);
    // The new value must be seen even though the byte count is unchanged.
    EXPECT_EQ(Get("General", "Version"), "3.05");
}

TEST_F(IniProfileTest, OddBytesNeverBreakTheReader) {
    // BOM: the first line's header is not recognised, later ones are.
    WriteFile(file, "\xEF\xBB\xBF[First]\r\na=1\r\n[Second]\r\nb=2");
    // The BOM bytes come before the bracket, so the first header is not seen and a does not belong
    // to First.
    EXPECT_EQ(Get("First", "a"), kMissing);
    EXPECT_EQ(Get("Second", "b"), "2");  // no final line end
    std::string longValue(2000, 'v');
    WriteFile(file, "[S]\nlong=" + longValue + "\nnul=ab" + std::string(1, '\0') + "cd\n");
    // Values are capped at 1023 characters, and a NUL byte ends the value.
    EXPECT_EQ(Get("S", "long"), longValue.substr(0, 1023));
    EXPECT_EQ(Get("S", "nul"), "ab");
    std::string junk;
    // 4096 arbitrary bytes, generated the same way on every run.
    for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 7919) & 0xFF));
    WriteFile(file, junk);
    (void)Get("S", "k");  // any answer, no crash
    ASSERT_TRUE(WriteProfileString(file, "S", "k", std::string("v")));
    EXPECT_EQ(Get("S", "k"), "v");
    // The write appends its section and keeps every earlier byte unchanged.
    EXPECT_EQ(ReadFile(file).substr(0, junk.size()), junk);  // foreign bytes kept
    // Names of 3000 characters find nothing and fall back to the default.
    EXPECT_EQ(Get(std::string(3000, 'q'), std::string(3000, 'k')), kMissing);
}

TEST_F(IniProfileTest, NameLists) {
    // Sections come in file order with each spelling kept, so the duplicated Channel 1 appears
    // twice.
    EXPECT_EQ(inhouse::inifile::SectionNames(file),
              (std::vector<std::string>{"General", "Channel 1", "CHANNEL 1", "Broken"}));
    // Keys come from the first section whose name matches in any case.
    EXPECT_EQ(inhouse::inifile::KeyNames(file, "channel 1"),
              (std::vector<std::string>{"BitRate", "LoopBw", "Flag", "Bogus"}));
}

}  // namespace
