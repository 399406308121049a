// The settings layer at scale: an unchanged file is read from disk once however many
// keys are read, a file of many sections is found through its index, and a termination
// request stops a long read without anything being written over the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "inhouse/IniProfile.h"
#include "inhouse/QelBorFilesUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/SettingsText.h"
#include "testsupport/Files.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// As a configuration file left by the last run: last changed an hour ago.
void MakeOld(const std::string& file) {
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

std::string ManySections(int sections) {
    std::string text;
    for (int i = 0; i < sections; ++i)
        text += "[Junk " + std::to_string(i) + "]\r\nKey=" + std::to_string(i) + "\r\nOther=x\r\n";
    return text;
}

TEST(SettingsScale, AnUnchangedFileIsReadOnceAndEveryChangeIsSeen) {
    TempFolder folder;
    const std::string file = folder / "RT61CFG.CFG";
    ASSERT_TRUE(WriteFile(file, "[BITSYNC_0]\r\nBitRate=1000000\r\n[IRIG_0]\r\nSource=EXT\r\n"));
    MakeOld(file);
    ASSERT_TRUE(inhouse::inifile::ReadSettingsFile(file).ok());
    const unsigned long before = inhouse::inifile::testing::FilesRead();
    int32_t rate = 0;
    std::string source;
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(ReadIniInteger(file, "bitsync_0", "BitRate", rate));
        ASSERT_TRUE(ReadIniString(file, "IRIG_0", "Source", source));
    }
    EXPECT_EQ(rate, 1000000);
    EXPECT_EQ(inhouse::inifile::testing::FilesRead(), before);

    // Replaced by someone else (a new file at the name), changed in place, made
    // unreadable, or written through the library: each is seen at the next read.
    ASSERT_TRUE(platform::ReplaceFileSafely(file, "[BITSYNC_0]\r\nBitRate=2000000\r\n").ok());
    MakeOld(file);
    ASSERT_TRUE(ReadIniInteger(file, "BITSYNC_0", "BitRate", rate));
    EXPECT_EQ(rate, 2000000);
    ASSERT_TRUE(WriteFile(file, "[BITSYNC_0]\r\nBitRate=3000000\r\n"));
    MakeOld(file);
    ASSERT_TRUE(ReadIniInteger(file, "BITSYNC_0", "BitRate", rate));
    EXPECT_EQ(rate, 3000000);
    ASSERT_TRUE(WriteIniInteger(file, "BITSYNC_0", "BitRate", 4000000));
    ASSERT_TRUE(ReadIniInteger(file, "BITSYNC_0", "BitRate", rate));
    EXPECT_EQ(rate, 4000000);
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(file.c_str(), 0200), 0);
        EXPECT_EQ(inhouse::inifile::ReadSettingsFile(file).error, EACCES);
        rate = 7;
        EXPECT_FALSE(ReadIniInteger(file, "BITSYNC_0", "BitRate", rate));
        EXPECT_EQ(rate, 7);
        ::chmod(file.c_str(), 0644);
    }
}

TEST(SettingsScale, ManySectionsAreFoundAndKeptThroughTheIndex) {
    TempFolder folder;
    const std::string file = folder / "POSITIONS.INI";
    constexpr int kSections = 100000;
    // A duplicate section and key at the end: the first copy still answers.
    const std::string junk = ManySections(kSections) + "[JUNK 5]\r\nKey=late\r\n[Tail]\r\nA=1\r\nA=2\r\n";
    ASSERT_TRUE(WriteFile(file, junk));
    EXPECT_EQ(inhouse::inifile::GetProfileString(file, "junk 99999", "key", "?"), "99999");
    EXPECT_EQ(inhouse::inifile::GetProfileString(file, "Junk 5", "Key", "?"), "5");
    EXPECT_EQ(inhouse::inifile::GetProfileString(file, "Tail", "a", "?"), "1");
    EXPECT_EQ(inhouse::inifile::SectionNames(file).size(), size_t(kSections) + 2);

    // A section of many keys gets a key index: the last and a missing key.
    std::string wide = "[Wide]\r\n";
    for (int i = 0; i < 50000; ++i) wide += "k" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    const std::string wideFile = folder / "WIDE.INI";
    ASSERT_TRUE(WriteFile(wideFile, wide + "K7=dup\r\n"));
    EXPECT_EQ(inhouse::inifile::GetProfileString(wideFile, "wide", "K49999", "?"), "49999");
    EXPECT_EQ(inhouse::inifile::GetProfileString(wideFile, "wide", "k7", "?"), "7");
    EXPECT_EQ(inhouse::inifile::GetProfileString(wideFile, "wide", "none", "?"), "?");
    ASSERT_TRUE(inhouse::inifile::WriteProfileString(wideFile, "Wide", "k3", std::string("three")));
    ASSERT_TRUE(inhouse::inifile::WriteProfileString(wideFile, "Wide", "new", std::string("n")));
    EXPECT_EQ(inhouse::inifile::GetProfileString(wideFile, "wide", "K3", "?"), "three");
    EXPECT_EQ(ReadFile(wideFile).substr(ReadFile(wideFile).size() - 15), "K7=dup\r\nnew=n\r\n");

    // What a console's save does with the file: its own sections first, the rest kept.
    inhouse::inifile::SettingsText text;
    text.SetInteger("Position Area Main", "Left", 10);
    text.SetInteger("junk 3", "Key", -3);
    const inhouse::inifile::SettingsText read = inhouse::inifile::SettingsText::FromFile(file);
    text.Adopt(read);
    const std::string out = text.Text();
    EXPECT_EQ(out.rfind("[Position Area Main]\r\nLeft=10\r\n[junk 3]\r\nKey=-3\r\nOther=x\r\n[Junk 0]\r\n", 0), 0u);
    EXPECT_EQ(*text.Find("JUNK 99999", "other"), "x");
    EXPECT_EQ(*text.Find("junk 5", "key"), "5");
    EXPECT_EQ(out.size(), junk.size() - std::string("[JUNK 5]\r\nKey=late\r\n").size() - std::string("A=2\r\n").size() +
                              std::string("[Position Area Main]\r\nLeft=10\r\n").size() - 1 + 2);  // "3" became "-3"
}

TEST(SettingsScale, ATerminationRequestStopsALongReadAndTheFileIsLeftAlone) {
    TempFolder folder;
    const std::string file = folder / "RT61CFG.CFG";
    const std::string junk = ManySections(60000);  // several checkpoints long
    ASSERT_TRUE(WriteFile(file, junk));
    MakeOld(file);
    ProgramClosing = false;
    int checkpoints = 0;
    inhouse::inifile::testing::SetReadCheckpointHook([&] {
        if (++checkpoints == 2) ProgramClosing = true;  // the signal arrives mid-read
    });
    const platform::ReadResult stopped = inhouse::inifile::ReadSettingsFile(file);
    EXPECT_EQ(stopped.status, platform::ReadStatus::Failed);
    EXPECT_EQ(stopped.error, EINTR);
    EXPECT_EQ(checkpoints, 2);

    // While closing, the file keeps reading as not read: no key, no rewrite from defaults,
    // and the close does not pay for the read again.
    const unsigned long before = inhouse::inifile::testing::FilesRead();
    int32_t value = -1;
    EXPECT_FALSE(ReadIniInteger(file, "Junk 1", "Key", value));
    EXPECT_EQ(value, -1);
    EXPECT_FALSE(WriteIniInteger(file, "Junk 1", "Key", 5));
    platform::ReadResult result;
    EXPECT_TRUE(inhouse::inifile::SettingsText::FromFile(file, &result).Empty());
    EXPECT_EQ(result.error, EINTR);
    EXPECT_EQ(inhouse::inifile::testing::FilesRead(), before);
    EXPECT_EQ(ReadFile(file), junk);

    // A read started once closing is under way (the close's own saves) runs to its end;
    // so does every read once the program runs again.
    ASSERT_TRUE(platform::ReplaceFileSafely(file, junk).ok());
    EXPECT_EQ(inhouse::inifile::GetProfileString(file, "Junk 59999", "Key", "?"), "59999");
    ProgramClosing = false;
    EXPECT_EQ(inhouse::inifile::GetProfileString(file, "Junk 1", "Key", "?"), "1");
    inhouse::inifile::testing::SetReadCheckpointHook(nullptr);
}

}  // namespace
