// A console never writes over what it could not read, keeps the setups of cards it does
// not see, backs up only the file itself, and writes as it goes from snapshots.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "console/BackgroundWriter.h"
#include "console/Positions.h"
#include "console/SettingsFileRead.h"
#include "console/SettingsFileSave.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Files.h"
#include "testsupport/ReadFault.h"

namespace {

namespace fs = std::filesystem;
using namespace console;
using testsupport::ReadFile;
using testsupport::WriteFile;

// A log of its own in the test's folder, to read the lines a case leaves.
class FileSafety : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(folder.Path());
        LogProgramStart(false, "1.0", "SafetyTest", "/SYSTEM/ERLOGS/", "SafetyTest");
    }
    void TearDown() override {
        LogProgramEnd(false);
        fs::current_path(previous_);
    }
    std::string File(const std::string& name) const { return folder / name; }
    std::string Log() const { return ReadFile(folder / "SafetyTest.Log"); }
    static std::size_t Count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    testsupport::TempFolder folder{"file_safety"};
    fs::path previous_;
};

const char* const kConfiguration =
    "[CommonArea]\r\nLastSetupFile=/s/A.RT61\r\nHistoryCsv=YES\r\n"
    "[BITSYNC_0_0]\r\nBitrate=1234567\r\n[BITSYNC_1_0]\r\nBitrate=7654321\r\nInputSelect=2\r\n"
    "[IRIG_1]\r\nSourceFormat=IRIG A\r\n";

ConfigurationSnapshot OneCard(const std::string& file, int32_t bitrate) {
    ConfigurationSnapshot s;
    s.file = file;
    s.lastSetupFile = "/s/B.RT61";
    s.cardsPresent = true;
    s.cards.SetInteger("BITSYNC_0_0", "Bitrate", bitrate);
    s.absentCardSections = {"BITSYNC_1_0", "BITSYNC_1_1", "IRIG_1"};
    return s;
}

// Mode 0200 for an ordinary user, and a read error: the file stays byte for byte through
// every save of the run, with one log line. Run as `nobody` in a child (root reads anything).
TEST_F(FileSafety, AFileThatCouldNotBeReadIsNeverWritten) {
    const std::string config = File("RT61CFG.CFG"), positions = File("Rt61Last.pos");
    const std::string positionsText = "[Position Area Main]\r\nLeft=5\r\nTop=6\r\n[Mine]\r\nx=1\r\n";
    WriteFile(config, kConfiguration);
    WriteFile(positions, positionsText);

    // An injected EIO.
    {
        testsupport::FailingReads fault(config);
        EXPECT_FALSE(SettingsFileReadable("CONFIGURATION FILE", config, true));
    }
    for (int save = 0; save < 2; ++save) {
        EXPECT_EQ(SaveConfiguration(OneCard(config, 1000000)), SaveResult::Kept);
        ConfigurationSnapshot none;
        none.file = config;
        EXPECT_EQ(SaveConfiguration(none), SaveResult::Kept);
        EXPECT_EQ(SaveSettingsFile(config, inhouse::inifile::SettingsText{}), SaveResult::Kept);
    }
    EXPECT_EQ(ReadFile(config), kConfiguration);
    EXPECT_FALSE(fs::exists(config + ".BAK"));
    const std::string log = Log();
    EXPECT_EQ(Count(log, "CONFIGURATION FILE NOT READ " + config + ": input/output error"), 1u) << log;
    EXPECT_EQ(Count(log, config), 1u) << log;

    // A read error that comes later in the run: no rewrite from what could not be read.
    SaveResult later;
    {
        testsupport::FailingReads fault(positions);
        later = WritePositionsFile(positions, PositionTable{});
    }
    EXPECT_EQ(later, SaveResult::Failed);
    EXPECT_EQ(ReadFile(positions), positionsText);

    // Mode 0200 as an ordinary user (root reads anything: then as `nobody`).
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
    if (root) {
        ASSERT_EQ(::chown(positions.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(positions.c_str(), 0200), 0);
    const auto end = testsupport::RunInChild([&] {
        if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                     ::setresuid(65534, 65534, 65534) != 0))
            return 100;
        PositionTable table;
        table.mainLeft = 999;
        ReadPositionsFile(positions, table);
        const bool defaults = table.mainLeft == 999;
        const bool kept = WritePositionsFile(positions, table) == SaveResult::Kept &&
                          WritePositionsFile(positions, table) == SaveResult::Kept;
        return defaults && kept ? 0 : 1;
    });
    ASSERT_TRUE(end.exited);
    ASSERT_NE(end.code, 100) << "could not become nobody";
    EXPECT_EQ(end.code, 0);
    ASSERT_EQ(::chmod(positions.c_str(), 0600), 0);
    EXPECT_EQ(ReadFile(positions), positionsText);
    EXPECT_EQ(Count(Log(), "POSITIONS FILE NOT READ " + positions + ": permission denied"), 1u) << Log();
}

// Cards not present keep their sections byte for byte, run after run; the backup is made
// once per run, from the file as it was at start-up.
TEST_F(FileSafety, TheConfigurationKeepsAbsentCardsAndBacksUpOncePerRun) {
    const std::string config = File("RT61CFG.CFG");
    WriteFile(config, kConfiguration);
    ASSERT_TRUE(SaveConfiguration(OneCard(config, 5000)).ok());
    ASSERT_TRUE(SaveConfiguration(OneCard(config, 6000)).ok());
    const std::string expected =
        "[CommonArea]\r\nLastSetupFile=/s/B.RT61\r\nHistoryCsv=YES\r\n[BITSYNC_0_0]\r\nBitrate=6000\r\n"
        "[BITSYNC_1_0]\r\nBitrate=7654321\r\nInputSelect=2\r\n[IRIG_1]\r\nSourceFormat=IRIG A\r\n";
    EXPECT_EQ(ReadFile(config), expected);
    EXPECT_EQ(ReadFile(config + ".BAK"), kConfiguration) << "the backup is not the file as it was at start-up";
}

// The backup copies the regular file only: a link is not followed, a backup that cannot
// be made is logged, and the save itself goes on.
TEST_F(FileSafety, TheBackupIsOfTheFileItselfOrLogged) {
    inhouse::inifile::SettingsText text;
    text.Set("S", "k", "new");

    WriteFile(File("shadow"), "secret");
    ASSERT_EQ(::chmod(File("shadow").c_str(), 0640), 0);
    const std::string linked = File("LINK.RT61");
    fs::create_symlink(File("shadow"), linked);
    ASSERT_TRUE(SaveSettingsFile(linked, text).ok());
    EXPECT_FALSE(fs::exists(linked + ".BAK")) << "the link was followed";
    EXPECT_EQ(ReadFile(File("shadow")), "secret");
    EXPECT_EQ(ReadFile(linked), "[S]\r\nk=new\r\n");
    EXPECT_EQ(Count(Log(), "BACKUP NOT MADE " + linked + ".BAK: " + linked + " is a link, not followed"), 1u) << Log();

    const std::string blocked = File("B.RT61");
    WriteFile(blocked, "[S]\r\nk=old\r\n");
    fs::create_directory(blocked + ".BAK");
    ASSERT_TRUE(SaveSettingsFile(blocked, text).ok());
    EXPECT_EQ(ReadFile(blocked), "[S]\r\nk=new\r\n");
    EXPECT_EQ(Count(Log(), "BACKUP NOT MADE " + blocked + ".BAK: not a regular file"), 1u) << Log();

    // A valid name of 253 characters saves (its ".BAK" would be too long: said so).
    const std::string longName = File(std::string(247, 'L') + ".RT61P");
    ASSERT_TRUE(SaveSettingsFile(longName, text).ok());
    ASSERT_TRUE(SaveSettingsFile(longName, text).ok());
    EXPECT_EQ(ReadFile(longName), "[S]\r\nk=new\r\n");
    EXPECT_EQ(Count(Log(), "BACKUP NOT MADE " + longName + ".BAK: file name too long"), 1u) << Log();
}

TEST_F(FileSafety, LeftoverTemporariesAreRemovedWithALogLine) {
    testsupport::ChildProcess gone;
    ASSERT_TRUE(gone.Fork([] { return 0; }));
    const int pid = gone.Pid();
    gone.Wait(std::chrono::seconds(10));
    const std::string leftover = File("RT61CFG.CFG.~" + std::to_string(pid) + "_3");
    WriteFile(leftover, "[Common");
    RemoveLeftoverTemporaries(folder.Path());
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(Count(Log(), "LEFTOVER TEMPORARY FILE REMOVED " + leftover), 1u) << Log();
}

// The writer writes what changed, once per burst, and nothing for an unchanged state.
TEST_F(FileSafety, TheBackgroundWriterWritesOnlyWhatChanged) {
    const std::string config = File("RT61CFG.CFG"), positions = File("Rt61Last.pos");
    WriteFile(config, kConfiguration);
    ConsoleFiles start{OneCard(config, 1234567), positions, {}};
    BackgroundWriter writer(start);

    writer.Submit(start);
    writer.Settle();
    EXPECT_EQ(ReadFile(config), kConfiguration) << "an unchanged state was written";
    EXPECT_FALSE(fs::exists(positions));

    ConsoleFiles moved = start;
    moved.positions.cards[1] = {300, 400, true};
    writer.Submit(moved);
    writer.Settle();
    EXPECT_EQ(ReadFile(config), kConfiguration) << "only the window moved";
    PositionTable back;
    ReadPositionsFile(positions, back);
    EXPECT_EQ(back, moved.positions);

    ConsoleFiles edited = moved;
    edited.configuration = OneCard(config, 999);
    for (int i = 0; i < 50; ++i) writer.Submit(edited);
    writer.Settle();
    const std::string written = ReadFile(config);
    EXPECT_NE(written.find("[BITSYNC_0_0]\r\nBitrate=999\r\n"), std::string::npos) << written;
    EXPECT_EQ(ReadFile(config + ".BAK"), kConfiguration);

    // After the stop (the exit writes the files itself) nothing more is written.
    writer.Stop();
    writer.Submit(start);
    writer.Settle();
    EXPECT_EQ(ReadFile(config), written);
}

}  // namespace
