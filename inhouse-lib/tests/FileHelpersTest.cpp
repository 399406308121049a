/*
 * Tests the file helpers on real files in a temporary folder: existence checks, byte copies of
 * sizes around an 8192-byte block, and backups to a ".BAK" sibling that take the source's
 * permission bits, replace a planted symlink instead of writing through it, refuse a directory
 * with a status and leave the old backup whole when the disk fills. The full-disk case runs in a
 * child process because setrlimit and the ignored signal change the whole process, and the test
 * process must keep its own limits. Directory changes and base-name extraction close the file.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Files.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Files.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

TEST(FileHelpersTest, ExistenceTests) {
    TempFolder folder;
    std::string f = folder / "file.txt";
    EXPECT_FALSE(FileExists(f));
    WriteFile(f, "x");
    EXPECT_TRUE(FileExists(f));
    EXPECT_FALSE(DirectoryExists(f));
    EXPECT_TRUE(FileExists(folder.Path()));
    EXPECT_TRUE(DirectoryExists(folder.Path()));
    // An empty path counts as not existing.
    EXPECT_FALSE(FileExists(""));
}

TEST(FileHelpersTest, CopyAndBackup) {
    TempFolder folder;
    std::string src = folder / "setup.RT61";
    // Sizes around the block boundary, with bytes of every value.
    for (size_t size : {0u, 1u, 8191u, 8192u, 8193u, 3 * 8192u + 5}) {
        std::string data;
        // 31 is odd, so i * 31 taken mod 256 visits every byte value in any 256 consecutive
        // positions; the larger sizes therefore carry all byte values, zero included.
        for (size_t i = 0; i < size; ++i) data.push_back(static_cast<char>(i * 31));
        WriteFile(src, data);
        CopyFileBytes(src, folder / "copy");
        EXPECT_EQ(ReadFile(folder / "copy"), data) << size;
    }
    WriteFile(src, "new");
    WriteFile(src + ".BAK", "older backup that is longer");
    // The old backup is longer than the new source, so reading back exactly "new" shows the backup
    // is truncated, not overwritten in place.
    BackupFile(src);
    EXPECT_EQ(ReadFile(src + ".BAK"), "new");

    // With no source, no backup appears and a copy creates no target.
    BackupFile(folder / "missing");
    EXPECT_FALSE(FileExists(folder / "missing.BAK"));
    CopyFileBytes(folder / "missing", folder / "target");
    EXPECT_FALSE(FileExists(folder / "target"));
    CopyFileBytes(src, folder / "no/such/dir/target");  // gives up silently
}

TEST(FileHelpersTest, BackupKeepsItsSourcePrivateAndNeverWritesThroughALink) {
    TempFolder folder;
    const std::string src = folder / "RT61CFG.CFG";
    WriteFile(src, "[CommonArea]\r\n");
    ::chmod(src.c_str(), 0600);
    WriteFile(src + ".BAK", "old");
    ::chmod((src + ".BAK").c_str(), 0644);
    ASSERT_TRUE(BackupFile(src).ok());
    struct stat st {};
    ASSERT_EQ(::stat((src + ".BAK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(src + ".BAK"), "[CommonArea]\r\n");

    // A link planted at the backup's name is replaced, its target left alone.
    const std::string victim = folder / "victim";
    WriteFile(victim, "precious");
    ASSERT_EQ(::unlink((src + ".BAK").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (src + ".BAK").c_str()), 0);
    ASSERT_TRUE(BackupFile(src).ok());
    EXPECT_EQ(ReadFile(victim), "precious");
    // lstat inspects the name itself rather than what it points to, so a regular file here means
    // the link was replaced.
    ASSERT_EQ(::lstat((src + ".BAK").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));

    // A folder at the name is refused with its reason.
    const std::string other = folder / "other.cfg";
    WriteFile(other, "x");
    std::filesystem::create_directory(other + ".BAK");
    EXPECT_EQ(BackupFile(other).status, platform::ReplaceStatus::NotRegularFile);
}

TEST(FileHelpersTest, BackupOnAFullDiskLeavesThePreviousBackupWhole) {
    TempFolder folder;
    const std::string src = folder / "RT61CFG.CFG";
    WriteFile(src, std::string(6000, 'n'));
    WriteFile(src + ".BAK", std::string(3000, 'o'));
    const auto end = testsupport::RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return BackupFile(src).status == platform::ReplaceStatus::NoSpace ? 0 : 1;
    });
    EXPECT_EQ(end.Status(), 0);
    EXPECT_EQ(ReadFile(src + ".BAK"), std::string(3000, 'o'));
    // Exactly two entries, the source and its backup, means the failed attempt left no partial
    // file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
}

TEST(FileHelpersTest, ChangeToDirectoryAndBaseName) {
    TempFolder folder;
    std::string before = platform::CurrentDirectory();
    EXPECT_TRUE(ChangeToDirectory(folder.Path()));
    // Both paths are made canonical because the temporary folder's path may pass through symlinks.
    EXPECT_EQ(std::filesystem::canonical(platform::CurrentDirectory()), std::filesystem::canonical(folder.Path()));
    EXPECT_FALSE(ChangeToDirectory(folder / "missing"));
    EXPECT_FALSE(ChangeToDirectory(""));
    EXPECT_TRUE(ChangeToDirectory(before));

    EXPECT_EQ(FileBaseName("/x/y/Rt61App.Log"), "Rt61App");
    EXPECT_EQ(FileBaseName("Slotscan_1430.Log"), "Slotscan_1430");
    // Only the last extension is dropped, and a path ending in a slash has an empty base name.
    EXPECT_EQ(FileBaseName("/x/a.b.c"), "a.b");
    EXPECT_EQ(FileBaseName("/x/y/"), "");
    EXPECT_EQ(FileBaseName(""), "");
}

}  // namespace
