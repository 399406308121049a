#include <gtest/gtest.h>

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
