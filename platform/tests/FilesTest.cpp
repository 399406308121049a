#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "Files.h"
#include "TempFolder.h"

using namespace platform;

TEST(Files, AttributesTellFilesFoldersAndReadOnly)
{
    TempFolder dir;
    WriteFile(dir / "plain", "x");
    WriteFile(dir / "locked", "x");
    chmod((dir / "locked").c_str(), 0444);

    auto plain = GetFileAttributes(dir / "plain");
    EXPECT_TRUE(plain.exists);
    EXPECT_TRUE(plain.normal);
    EXPECT_FALSE(plain.readOnly);
    EXPECT_FALSE(plain.directory);

    // Read-only binds even when running as root.
    auto locked = GetFileAttributes(dir / "locked");
    EXPECT_TRUE(locked.exists);
    EXPECT_TRUE(locked.readOnly);
    EXPECT_FALSE(locked.normal);

    auto folder = GetFileAttributes(dir.path);
    EXPECT_TRUE(folder.directory);
    EXPECT_FALSE(folder.normal);

    EXPECT_FALSE(GetFileAttributes(dir / "missing").exists);
    EXPECT_FALSE(GetFileAttributes("").exists);
}

TEST(Files, CurrentDirectoryFollowsChange)
{
    TempFolder dir;
    const std::string before = CurrentDirectory();
    ASSERT_TRUE(ChangeDirectory(dir.path));
    EXPECT_EQ(std::filesystem::canonical(dir.path).string(), CurrentDirectory());
    EXPECT_FALSE(ChangeDirectory(dir / "missing"));
    ASSERT_TRUE(ChangeDirectory(before));
}

TEST(Files, ReplaceAtomicallyKeepsModeAndLeavesNoTemporaryFile)
{
    TempFolder dir;
    const std::string target = dir / "setup.cfg";
    WriteFile(target, "old contents that are longer than the new ones");
    chmod(target.c_str(), 0640);

    ASSERT_TRUE(ReplaceFileAtomically(target, "new\r\n"));
    EXPECT_EQ("new\r\n", ReadFile(target));
    struct stat st{};
    ASSERT_EQ(0, stat(target.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path), {}));

    // A new file is created; a folder that does not exist fails and leaves nothing behind.
    EXPECT_TRUE(ReplaceFileAtomically(dir / "fresh", ""));
    EXPECT_TRUE(GetFileAttributes(dir / "fresh").exists);
    EXPECT_FALSE(ReplaceFileAtomically(dir / "no/such/file", "x"));
}

TEST(Files, ReplaceThroughALinkReplacesItsTarget)
{
    TempFolder dir;
    WriteFile(dir / "real", "old");
    std::filesystem::create_symlink(dir / "real", dir / "link");
    ASSERT_TRUE(ReplaceFileAtomically(dir / "link", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ("new", ReadFile(dir / "real"));
}

TEST(Files, AnyFileMatchesPrefixAndSuffixOfRegularFilesOnly)
{
    TempFolder dir;
    EXPECT_FALSE(AnyFileMatches(dir.path, "W10_", ".so"));
    std::filesystem::create_directory(dir / "W10_folder.so");
    WriteFile(dir / "w10_lower.so", "");
    WriteFile(dir / "W10_x.so.bak", "");
    EXPECT_FALSE(AnyFileMatches(dir.path, "W10_", ".so"));
    WriteFile(dir / "W10_.so", "");  // the wildcard may match nothing
    EXPECT_TRUE(AnyFileMatches(dir.path, "W10_", ".so"));
    EXPECT_FALSE(AnyFileMatches(dir / "missing", "W10_", ".so"));
}
