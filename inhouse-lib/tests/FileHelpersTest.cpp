#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "QelWinSpeakerUnit.h"
#include "TempFolder.h"
#include "platform/Files.h"

namespace {

TEST(FileHelpersTest, ExistenceTests) {
    TempFolder folder;
    std::string f = folder / "file.txt";
    EXPECT_FALSE(FileExists(f));
    WriteBytes(f, "x");
    EXPECT_TRUE(FileExists(f));
    EXPECT_FALSE(DirectoryExists(f));
    EXPECT_TRUE(FileExists(folder.Path()));
    EXPECT_TRUE(DirectoryExists(folder.Path()));
    EXPECT_FALSE(FileExists(""));
}

TEST(FileHelpersTest, CopyAndBackup) {
    TempFolder folder;
    std::string src = folder / "setup.RT61";
    // Sizes around the block boundary, with bytes of every value.
    for (size_t size : {0u, 1u, 8191u, 8192u, 8193u, 3 * 8192u + 5}) {
        std::string data;
        for (size_t i = 0; i < size; ++i) data.push_back(static_cast<char>(i * 31));
        WriteBytes(src, data);
        CopyFileBytes(src, folder / "copy");
        EXPECT_EQ(ReadBytes(folder / "copy"), data) << size;
    }
    WriteBytes(src, "new");
    WriteBytes(src + ".BAK", "older backup that is longer");
    BackupFile(src);
    EXPECT_EQ(ReadBytes(src + ".BAK"), "new");

    BackupFile(folder / "missing");
    EXPECT_FALSE(FileExists(folder / "missing.BAK"));
    CopyFileBytes(folder / "missing", folder / "target");
    EXPECT_FALSE(FileExists(folder / "target"));
    CopyFileBytes(src, folder / "no/such/dir/target");  // gives up silently
}

TEST(FileHelpersTest, BackupKeepsItsSourcePrivateAndNeverWritesThroughALink) {
    TempFolder folder;
    const std::string src = folder / "RT61CFG.CFG";
    WriteBytes(src, "[CommonArea]\r\n");
    ::chmod(src.c_str(), 0600);
    WriteBytes(src + ".BAK", "old");
    ::chmod((src + ".BAK").c_str(), 0644);
    ASSERT_TRUE(BackupFile(src).ok());
    struct stat st {};
    ASSERT_EQ(::stat((src + ".BAK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadBytes(src + ".BAK"), "[CommonArea]\r\n");

    // A link planted at the backup's name is replaced, its target left alone.
    const std::string victim = folder / "victim";
    WriteBytes(victim, "precious");
    ASSERT_EQ(::unlink((src + ".BAK").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (src + ".BAK").c_str()), 0);
    ASSERT_TRUE(BackupFile(src).ok());
    EXPECT_EQ(ReadBytes(victim), "precious");
    ASSERT_EQ(::lstat((src + ".BAK").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));

    // A folder at the name is refused with its reason.
    const std::string other = folder / "other.cfg";
    WriteBytes(other, "x");
    std::filesystem::create_directory(other + ".BAK");
    EXPECT_EQ(BackupFile(other).status, platform::ReplaceStatus::NotRegularFile);
}

TEST(FileHelpersTest, BackupOnAFullDiskLeavesThePreviousBackupWhole) {
    TempFolder folder;
    const std::string src = folder / "RT61CFG.CFG";
    WriteBytes(src, std::string(6000, 'n'));
    WriteBytes(src + ".BAK", std::string(3000, 'o'));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(BackupFile(src).status == platform::ReplaceStatus::NoSpace ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBytes(src + ".BAK"), std::string(3000, 'o'));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
}

TEST(FileHelpersTest, ChangeToDirectoryAndBaseName) {
    TempFolder folder;
    std::string before = platform::CurrentDirectory();
    EXPECT_TRUE(ChangeToDirectory(folder.Path()));
    EXPECT_EQ(std::filesystem::canonical(platform::CurrentDirectory()), std::filesystem::canonical(folder.Path()));
    EXPECT_FALSE(ChangeToDirectory(folder / "missing"));
    EXPECT_FALSE(ChangeToDirectory(""));
    EXPECT_TRUE(ChangeToDirectory(before));

    EXPECT_EQ(FileBaseName("/x/y/Rt61App.Log"), "Rt61App");
    EXPECT_EQ(FileBaseName("Slotscan_1430.Log"), "Slotscan_1430");
    EXPECT_EQ(FileBaseName("/x/a.b.c"), "a.b");
    EXPECT_EQ(FileBaseName("/x/y/"), "");
    EXPECT_EQ(FileBaseName(""), "");
}

}  // namespace
