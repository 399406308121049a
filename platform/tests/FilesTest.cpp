#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Files.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Files.h"

using namespace platform;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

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

    auto folder = GetFileAttributes(dir.Path());
    EXPECT_TRUE(folder.directory);
    EXPECT_FALSE(folder.normal);

    EXPECT_FALSE(GetFileAttributes(dir / "missing").exists);
    EXPECT_FALSE(GetFileAttributes("").exists);
}

TEST(Files, CurrentDirectoryFollowsChange)
{
    TempFolder dir;
    const std::string before = CurrentDirectory();
    ASSERT_TRUE(ChangeDirectory(dir.Path()));
    EXPECT_EQ(std::filesystem::canonical(dir.Path()).string(), CurrentDirectory());
    EXPECT_FALSE(ChangeDirectory(dir / "missing"));
    ASSERT_TRUE(ChangeDirectory(before));
}

namespace {

size_t EntriesIn(const std::string& folder)
{
    return size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
}

mode_t ModeOf(const std::string& path)
{
    struct stat st{};
    EXPECT_EQ(0, lstat(path.c_str(), &st));
    return st.st_mode & 07777;
}

}  // namespace

TEST(Files, SafeReplaceKeepsModeAndLeavesNoTemporaryFile)
{
    for (mode_t mode : {0600, 0640, 0664}) {
        TempFolder dir;
        const std::string target = dir / "setup.cfg";
        WriteFile(target, "old contents that are longer than the new ones");
        chmod(target.c_str(), mode);
        for (bool exchange : {false, true}) {
            ReplaceOptions options;
            options.exchange = exchange;
            const std::string text = exchange ? "swapped\r\n" : "new\r\n";
            ASSERT_TRUE(ReplaceFileSafely(target, text, options).ok()) << mode;
            EXPECT_EQ(text, ReadFile(target));
            EXPECT_EQ(mode, ModeOf(target));
            EXPECT_EQ(1u, EntriesIn(dir.Path()));
        }
    }
}

TEST(Files, SafeReplaceCreatesANewFileWithTheUmask)
{
    TempFolder dir;
    const mode_t before = umask(027);
    const auto result = ReplaceFileSafely(dir / "fresh", "");
    umask(before);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(0640u, ModeOf(dir / "fresh"));

    ReplaceOptions backup;
    backup.mode = 0600;  // a backup takes its source's mode, not the old backup's
    WriteFile(dir / "copy.BAK", "old");
    chmod((dir / "copy.BAK").c_str(), 0644);
    ASSERT_TRUE(ReplaceFileSafely(dir / "copy.BAK", "new", backup).ok());
    EXPECT_EQ(0600u, ModeOf(dir / "copy.BAK"));
}

TEST(Files, SafeReplaceReplacesALinkInsteadOfWritingThroughIt)
{
    TempFolder dir;
    WriteFile(dir / "victim", "someone else's file");
    std::filesystem::create_symlink(dir / "victim", dir / "planted");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");

    ASSERT_TRUE(ReplaceFileSafely(dir / "planted", "new").ok());
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "planted"));
    EXPECT_EQ("new", ReadFile(dir / "planted"));
    EXPECT_EQ("someone else's file", ReadFile(dir / "victim"));

    ASSERT_TRUE(ReplaceFileSafely(dir / "dangling", "x").ok());
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    EXPECT_EQ("x", ReadFile(dir / "dangling"));
}

TEST(Files, SafeReplaceRefusesWhatIsNotARegularFileAtOnce)
{
    TempFolder dir;
    ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));  // would block an open for writing
    std::filesystem::create_directory(dir / "folder");
    struct Case {
        std::string name;
        ReplaceStatus status;
    } cases[] = {{"fifo", ReplaceStatus::NotRegularFile}, {"folder", ReplaceStatus::NotRegularFile}};
    for (const auto& c : cases) {
        const auto result = ReplaceFileSafely(dir / c.name, "data");
        EXPECT_EQ(c.status, result.status) << c.name;
        EXPECT_EQ("not a regular file", result.Reason());
    }
    EXPECT_EQ(2u, EntriesIn(dir.Path()));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
}

TEST(Files, SafeReplaceLeavesAReadOnlyFileAloneUnlessAskedNotTo)
{
    TempFolder dir;
    const std::string target = dir / "protected.cfg";
    WriteFile(target, "kept");
    chmod(target.c_str(), 0444);
    const auto refused = ReplaceFileSafely(target, "lost");
    EXPECT_EQ(ReplaceStatus::ReadOnly, refused.status);
    EXPECT_EQ("the file is read-only", refused.Reason());
    EXPECT_EQ("kept", ReadFile(target));

    ReplaceOptions anyway;
    anyway.refuseReadOnly = false;
    EXPECT_TRUE(ReplaceFileSafely(target, "new", anyway).ok());
    EXPECT_EQ(0444u, ModeOf(target));
}

TEST(Files, SafeReplaceNamesMissingFolders)
{
    TempFolder dir;
    const auto result = ReplaceFileSafely(dir / "no/such/file", "x");
    EXPECT_EQ(ReplaceStatus::Failed, result.status);
    EXPECT_EQ(ENOENT, result.error);
    EXPECT_FALSE(result.Reason().empty());
    EXPECT_FALSE(ReplaceFileSafely("", "x").ok());
}

// A full disk, as a file-size limit in a child: the old file must survive whole.
TEST(Files, SafeReplaceOnAFullDiskKeepsTheOldFile)
{
    TempFolder dir;
    const std::string target = dir / "config.cfg";
    const std::string old(3000, 'o');
    WriteFile(target, old);
    const auto end = testsupport::RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto result = ReplaceFileSafely(target, std::string(5000, 'n'));
        return result.status == ReplaceStatus::NoSpace ? 0 : 1 + int(result.status);
    });
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(0, end.code);
    EXPECT_EQ(old, ReadFile(target));
    EXPECT_EQ(1u, EntriesIn(dir.Path()));
}

// Root may write any folder, so as root the replace runs in a child that has become an
// ordinary user (nobody) first; the child's exit status carries the result.
static ReplaceStatus ReplaceAsOrdinaryUser(const std::filesystem::path& target)
{
    if (geteuid() != 0)
        return ReplaceFileSafely(target, "x").status;
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        _exit(static_cast<int>(ReplaceFileSafely(target, "x").status));
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 100)
        return ReplaceStatus::Failed;
    return static_cast<ReplaceStatus>(WEXITSTATUS(status));
}

TEST(Files, SafeReplaceInAFolderItMayNotWriteIsNotPermitted)
{
    TempFolder dir;
    std::filesystem::create_directory(dir / "locked");
    chmod(dir.Path().c_str(), 0755);
    chmod((dir / "locked").c_str(), 0555);
    const ReplaceStatus status = ReplaceAsOrdinaryUser(dir / "locked/file");
    chmod((dir / "locked").c_str(), 0700);
    EXPECT_EQ(ReplaceStatus::NotPermitted, status);
    EXPECT_FALSE(std::filesystem::exists(dir / "locked/file"));
}

TEST(Files, AnyFileMatchesPrefixAndSuffixOfRegularFilesOnly)
{
    TempFolder dir;
    EXPECT_FALSE(AnyFileMatches(dir.Path(), "W10_", ".so"));
    std::filesystem::create_directory(dir / "W10_folder.so");
    WriteFile(dir / "w10_lower.so", "");
    WriteFile(dir / "W10_x.so.bak", "");
    EXPECT_FALSE(AnyFileMatches(dir.Path(), "W10_", ".so"));
    WriteFile(dir / "W10_.so", "");  // the wildcard may match nothing
    EXPECT_TRUE(AnyFileMatches(dir.Path(), "W10_", ".so"));
    EXPECT_FALSE(AnyFileMatches(dir / "missing", "W10_", ".so"));
}
