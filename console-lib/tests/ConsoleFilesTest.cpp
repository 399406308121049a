/*
 * Tests, each in its own temporary folder, of the console's file formats. The positions file is
 * written byte for byte in the expected layout, read back leniently, and rewritten in order with
 * unknown keys, unknown sections and the file's mode kept. Settings saves keep a backup of the old
 * contents and refuse read-only files, folders and FIFOs without touching anything. A
 * configuration save without cards changes only the last setup file name, and DoubleTick is
 * checked through a tone recorder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "console/DoubleTick.h"
#include "console/Positions.h"
#include "console/SettingsFileSave.h"
#include "inhouse/IniProfile.h"
#include "platform/Sound.h"
#include "testsupport/Files.h"

namespace {

namespace fs = std::filesystem;
using namespace console;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Only the permission bits (07777) are returned, and 0 when the path cannot be stat'ed, so a
// missing file never matches an expected mode.
unsigned Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Each case gets its own folder instance, and File joins a bare name onto it.
class ConsoleFilesTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return folder / name; }
    testsupport::TempFolder folder{"console_lib"};
};

// This is exactly what a default PositionTable writes: the main area, then one section per card,
// with CRLF line ends.
const char* const kDefaultPositions =
    "[Position Area Main]\r\nLeft=120\r\nTop=140\r\n"
    "[Card Position Area CardNum_0]\r\nCard 1_left=200\r\nCard 1_top=200\r\nCard 1_WasVisible=NO\r\n"
    "[Card Position Area CardNum_1]\r\nCard 2_left=200\r\nCard 2_top=200\r\nCard 2_WasVisible=NO\r\n"
    "[Card Position Area CardNum_2]\r\nCard 3_left=200\r\nCard 3_top=200\r\nCard 3_WasVisible=NO\r\n"
    "[Card Position Area CardNum_3]\r\nCard 4_left=200\r\nCard 4_top=200\r\nCard 4_WasVisible=NO\r\n";

TEST_F(ConsoleFilesTest, PositionsAreWrittenInTheConsolesFormatAndReadBack) {
    const std::string file = File("Last.pos");
    PositionTable table;
    ASSERT_TRUE(WritePositionsFile(file, table).ok());
    EXPECT_EQ(ReadFile(file), kDefaultPositions);

    // A negative left and one visible card check that signs and YES survive the round trip.
    table.mainLeft = -30;
    table.cards[2] = {333, 222, true};
    ASSERT_TRUE(WritePositionsFile(file, table).ok());
    PositionTable back;
    ReadPositionsFile(file, back);
    EXPECT_EQ(back.mainLeft, -30);
    EXPECT_EQ(back.cards[2].left, 333);
    EXPECT_EQ(back.cards[2].top, 222);
    EXPECT_TRUE(back.cards[2].wasVisible);
    EXPECT_FALSE(back.cards[1].wasVisible);
}

TEST_F(ConsoleFilesTest, PositionsKeepUnknownKeysAndModeAndRefuseAReadOnlyFile) {
    const std::string file = File("Last.pos");
    // The file has LF line ends, a lowercase key, an unknown key and an unknown section, and is
    // given mode 0600.
    WriteFile(file, "[Position Area Main]\nleft=5\nDock=right\n[Operator]\nName=Kim\n");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    PositionTable table;
    ReadPositionsFile(file, table);
    EXPECT_EQ(table.mainLeft, 5);  // names are read without case
    table.mainLeft = 6;
    ASSERT_TRUE(WritePositionsFile(file, table).ok());
    const std::string text = ReadFile(file);
    // Known keys are rewritten first with the console's spelling, the missing Top gets the table's
    // 140, and the unknown key follows them; rfind(..., 0) makes this a prefix check.
    EXPECT_EQ(
        text.rfind("[Position Area Main]\r\nLeft=6\r\nTop=140\r\nDock=right\r\n[Card Position Area CardNum_0]\r\n", 0),
        0u)
        << text;
    const std::string operatorSection = "[Operator]\r\nName=Kim\r\n";
    // The unknown section is moved after every card section.
    EXPECT_EQ(text.substr(text.size() - operatorSection.size()), operatorSection);
    EXPECT_EQ(Mode(file), 0600u);

    // A refused write must leave the earlier bytes in place.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    table.mainLeft = 7;
    const SaveResult refused = WritePositionsFile(file, table);
    EXPECT_EQ(refused, SaveResult::Protected);
    EXPECT_EQ(refused.reason, "the file is read-only");
    EXPECT_EQ(ReadFile(file), text);
}

TEST_F(ConsoleFilesTest, AHandWrittenPositionsFileIsRewrittenInOrder) {
    const std::string file = File("Last.pos");
    PositionTable table;
    table.mainLeft = 33;
    table.mainTop = -4;
    table.cards[0] = {10, 20, true};
    table.cards[2] = {30, 40, true};
    // Only card 2's section exists, with left=5. The rewrite takes the table's 200, not the file's
    // 5, and adds every other section in order.
    WriteFile(file, "[Card Position Area CardNum_1]\r\nCard 2_left=5\r\n");
    ASSERT_TRUE(WritePositionsFile(file, table).ok());
    EXPECT_EQ(
        inhouse::inifile::SectionNames(file),
        (std::vector<std::string>{"Position Area Main", "Card Position Area CardNum_0", "Card Position Area CardNum_1",
                                  "Card Position Area CardNum_2", "Card Position Area CardNum_3"}));
    EXPECT_EQ(inhouse::inifile::KeyNames(file, "Card Position Area CardNum_0"),
              (std::vector<std::string>{"Card 1_left", "Card 1_top", "Card 1_WasVisible"}));
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("[Position Area Main]\r\nLeft=33\r\nTop=-4\r\n"), std::string::npos);
    EXPECT_NE(text.find("Card 3_WasVisible=YES"), std::string::npos);
    EXPECT_NE(text.find("Card 2_left=200\r\nCard 2_top=200\r\nCard 2_WasVisible=NO"), std::string::npos);
}

TEST_F(ConsoleFilesTest, JunkOrMissingPositionKeysLeaveTheTable) {
    const std::string file = File("Last.pos");
    WriteFile(
        file,
        "[Position Area Main]\r\nLeft=12x\r\nTop=-5\r\n[Card Position Area CardNum_1]\r\nCard 2_WasVisible=yes\r\n");
    PositionTable table;
    // This is set to true first so the read can be seen to clear it.
    table.cards[1].wasVisible = true;
    ReadPositionsFile(file, table);
    // "12x" is not taken as 12, so the table keeps its default 120, while the well-formed Top=-5
    // is read.
    EXPECT_EQ(table.mainLeft, 120);
    EXPECT_EQ(table.mainTop, -5);
    EXPECT_FALSE(table.cards[1].wasVisible);  // only "YES" is true
    // Card 4 has no section at all, so its default 200 stays.
    EXPECT_EQ(table.cards[3].left, 200);
}

TEST_F(ConsoleFilesTest, SavesKeepABackupAndSayWhyTheyFailed) {
    inhouse::inifile::SettingsText text;
    text.Set("S", "k", "new");
    const std::string file = File("A.RT61");
    WriteFile(file, "[S]\r\nk=old\r\n");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    // The first save makes the .BAK from the old contents and keeps the file's mode.
    ASSERT_TRUE(SaveSettingsFile(file, text).ok());
    EXPECT_EQ(ReadFile(file), "[S]\r\nk=new\r\n");
    EXPECT_EQ(ReadFile(file + ".BAK"), "[S]\r\nk=old\r\n");
    EXPECT_EQ(Mode(file), 0600u);

    // Read-only: left as it was, and so is its backup (a refused save copies nothing).
    const std::string locked = File("RO.RT61");
    WriteFile(locked, "[kept]\r\n");
    WriteFile(locked + ".BAK", "[older]\r\n");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    const SaveResult protectedSave = SaveSettingsFile(locked, text);
    EXPECT_EQ(protectedSave, SaveResult::Protected);
    EXPECT_EQ(ReadFile(locked), "[kept]\r\n");
    EXPECT_EQ(ReadFile(locked + ".BAK"), "[older]\r\n");

    // A folder or a FIFO at the name: refused at once, with the reason.
    const std::string folderName = File("DIR.CFG");
    fs::create_directory(folderName);
    const std::string fifo = File("FIFO.CFG");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Both are refused before any backup, so no .BAK appears beside them.
    for (const std::string& target : {folderName, fifo}) {
        const SaveResult failed = SaveSettingsFile(target, text);
        EXPECT_EQ(failed, SaveResult::Failed) << target;
        EXPECT_EQ(failed.Describe(), target + ": not a regular file");
        EXPECT_FALSE(fs::exists(target + ".BAK"));
    }
}

TEST_F(ConsoleFilesTest, ConfigurationWithoutCardsKeepsEveryCardSection) {
    const std::string config = File("RT61CFG.CFG");
    const std::string saved = "[CommonArea]\r\nLastSetupFile=/s/"
                              "A.RT61\r\n[BITSYNC_0_0]\r\nBitrate=777\r\n[IRIG_3]\r\nSourceFormat=IRIG A\r\n";
    WriteFile(config, saved);
    WriteFile(config + ".BAK", "backup");

    // Nothing changed: neither the file nor its backup is touched.
    ASSERT_TRUE(SaveConfigurationWithoutCards(config, "/s/A.RT61").ok());
    // The key already names /s/A.RT61, so nothing is written and the older backup stays.
    EXPECT_EQ(ReadFile(config), saved);
    EXPECT_EQ(ReadFile(config + ".BAK"), "backup");

    // Another setup file: only that key changes, every card section stays.
    ASSERT_TRUE(SaveConfigurationWithoutCards(config, "/s/B.RT61").ok());
    // The backup now holds the file as it was before this first write of the run.
    EXPECT_EQ(ReadFile(config), "[CommonArea]\r\nLastSetupFile=/s/B.RT61\r\n[BITSYNC_0_0]\r\nBitrate=777\r\n"
                                "[IRIG_3]\r\nSourceFormat=IRIG A\r\n");
    EXPECT_EQ(ReadFile(config + ".BAK"), saved);

    const std::string fresh = File("NEW.CFG");
    // A missing file is created with just this key, even for an empty name.
    ASSERT_TRUE(SaveConfigurationWithoutCards(fresh, "").ok());
    EXPECT_EQ(ReadFile(fresh), "[CommonArea]\r\nLastSetupFile=\r\n");
}

TEST(DoubleTick, PausesThroughTheToneLayer) {
    std::vector<std::pair<unsigned, unsigned>> tones;
    // Tones are recorded instead of played. The recorder is cleared afterwards, since it refers to
    // a local vector.
    platform::SetToneRecorder([&](unsigned f, unsigned d) { tones.push_back({f, d}); });
    DoubleTick();
    platform::SetToneRecorder({});
    ASSERT_EQ(tones.size(), 3u);
    // There are three tones: the middle one, frequency 0 for 10, is the pause between two equal
    // non-zero ticks.
    EXPECT_EQ(tones[1], (std::pair<unsigned, unsigned>{0, 10}));
    EXPECT_NE(tones[0].first, 0u);
    EXPECT_EQ(tones[0], tones[2]);
}

}  // namespace
