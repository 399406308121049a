/*
 * Exercises the file helpers: attribute queries, reading and changing the working directory, the
 * safe replace of a file's contents, the sweep of leftover temporaries, a prefix-and-suffix file
 * search, and a read that may refuse links. Several replace tests count the folder's entries
 * afterwards to show no temporary was left beside the target. A full disk, an unprivileged user
 * and a read-only mount are staged in forked children. The result comes back as an exit code, so
 * limits, identities and mounts never reach the test process.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/Files.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Files.h"

using namespace platform;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

TEST(Files, AttributesTellFilesFoldersAndReadOnly) {
    TempFolder dir;
    WriteFile(dir / "plain", "x");
    WriteFile(dir / "locked", "x");
    // 0444 clears every write bit. The file is then expected to be read-only and no longer normal.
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
    // An empty path is reported as not existing rather than as an error.
    EXPECT_FALSE(GetFileAttributes("").exists);
}

TEST(Files, CurrentDirectoryFollowsChange) {
    TempFolder dir;
    const std::string before = CurrentDirectory();
    ASSERT_TRUE(ChangeDirectory(dir.Path()));
    // canonical resolves any links in the temporary folder's path, so the comparison holds when
    // the folder is reached through one.
    EXPECT_EQ(std::filesystem::canonical(dir.Path()).string(), CurrentDirectory());
    EXPECT_FALSE(ChangeDirectory(dir / "missing"));
    // Returns to the starting folder so later tests in the same process run where they began.
    ASSERT_TRUE(ChangeDirectory(before));
}

namespace {

// directory_iterator skips only . and .., so hidden names such as a leftover temporary are counted
// too.
size_t EntriesIn(const std::string& folder) {
    return size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// lstat reports a link as itself rather than its target. 07777 keeps the permission, setuid,
// setgid and sticky bits and drops the file-type bits.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(0, lstat(path.c_str(), &st));
    return st.st_mode & 07777;
}

}  // namespace

TEST(Files, SafeReplaceKeepsModeAndLeavesNoTemporaryFile) {
    // The old text is longer than either new text, so a replace that kept trailing bytes would
    // show up in the content check.
    for (mode_t mode : {0600, 0640, 0664}) {
        TempFolder dir;
        const std::string target = dir / "setup.cfg";
        WriteFile(target, "old contents that are longer than the new ones");
        chmod(target.c_str(), mode);
        // Both passes work on the same file, so the second pass must keep a mode the first pass
        // already carried over.
        for (bool exchange : {false, true}) {
            ReplaceOptions options;
            options.exchange = exchange;
            const std::string text = exchange ? "swapped\r\n" : "new\r\n";
            ASSERT_TRUE(ReplaceFileSafely(target, text, options).ok()) << mode;
            EXPECT_EQ(text, ReadFile(target));
            EXPECT_EQ(mode, ModeOf(target));
            // One entry: the target itself, with nothing written beside it left behind.
            EXPECT_EQ(1u, EntriesIn(dir.Path()));
        }
    }
}

TEST(Files, SafeReplaceCreatesANewFileWithTheUmask) {
    TempFolder dir;
    // umask 027 clears group write and all bits for others, so the new file is expected at 0640.
    // The old umask is restored right after the call, before any assertion can return early.
    const mode_t before = umask(027);
    const auto result = ReplaceFileSafely(dir / "fresh", "");
    umask(before);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(0640u, ModeOf(dir / "fresh"));

    ReplaceOptions backup;
    backup.mode = 0600;  // a backup takes its source's mode, not the old backup's
    WriteFile(dir / "copy.BAK", "old");
    // The old backup is 0644, unlike options.mode 0600, so the resulting mode shows which of the
    // two wins.
    chmod((dir / "copy.BAK").c_str(), 0644);
    ASSERT_TRUE(ReplaceFileSafely(dir / "copy.BAK", "new", backup).ok());
    EXPECT_EQ(0600u, ModeOf(dir / "copy.BAK"));
}

TEST(Files, SafeReplaceReplacesALinkInsteadOfWritingThroughIt) {
    TempFolder dir;
    WriteFile(dir / "victim", "someone else's file");
    std::filesystem::create_symlink(dir / "victim", dir / "planted");
    // One link to an existing file and one to a name that does not exist. Each is expected to
    // become a regular file while its target stays untouched or uncreated.
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");

    ASSERT_TRUE(ReplaceFileSafely(dir / "planted", "new").ok());
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "planted"));
    EXPECT_EQ("new", ReadFile(dir / "planted"));
    EXPECT_EQ("someone else's file", ReadFile(dir / "victim"));

    ASSERT_TRUE(ReplaceFileSafely(dir / "dangling", "x").ok());
    // Writing through the dangling link would have created "nowhere".
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    EXPECT_EQ("x", ReadFile(dir / "dangling"));
}

TEST(Files, SafeReplaceRefusesWhatIsNotARegularFileAtOnce) {
    TempFolder dir;
    ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));  // would block an open for writing
    std::filesystem::create_directory(dir / "folder");
    struct Case {
        std::string name;
        ReplaceStatus status;
    } cases[] = {{"fifo", ReplaceStatus::NotRegularFile}, {"folder", ReplaceStatus::NotRegularFile}};
    // Both cases must give the same status and reason.
    for (const auto& c : cases) {
        const auto result = ReplaceFileSafely(dir / c.name, "data");
        EXPECT_EQ(c.status, result.status) << c.name;
        EXPECT_EQ("not a regular file", result.Reason());
    }
    // Still only the fifo and the folder, so no temporary was made for either refusal.
    EXPECT_EQ(2u, EntriesIn(dir.Path()));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
}

TEST(Files, SafeReplaceLeavesAReadOnlyFileAloneUnlessAskedNotTo) {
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
    // With refuseReadOnly off the replace goes ahead and keeps the 0444 mode, as any replace keeps
    // the old mode.
    EXPECT_TRUE(ReplaceFileSafely(target, "new", anyway).ok());
    EXPECT_EQ(0444u, ModeOf(target));
}

TEST(Files, SafeReplaceNamesMissingFolders) {
    TempFolder dir;
    const auto result = ReplaceFileSafely(dir / "no/such/file", "x");
    EXPECT_EQ(ReplaceStatus::Failed, result.status);
    // The missing parent folders surface as errno ENOENT in the result.
    EXPECT_EQ(ENOENT, result.error);
    EXPECT_FALSE(result.Reason().empty());
    // An empty path is refused too.
    EXPECT_FALSE(ReplaceFileSafely("", "x").ok());
}

// A full disk, as a file-size limit in a child: the old file must survive whole.
TEST(Files, SafeReplaceOnAFullDiskKeepsTheOldFile) {
    TempFolder dir;
    const std::string target = dir / "config.cfg";
    const std::string old(3000, 'o');
    WriteFile(target, old);
    const auto end = testsupport::RunInChild([&] {
        // Exceeding RLIMIT_FSIZE sends SIGXFSZ, which ends the process by default. Ignoring it
        // makes the write fail with an error instead, which the replace can report.
        signal(SIGXFSZ, SIG_IGN);
        // 1024 bytes soft and hard: the 5000 new bytes cannot fit, while the existing 3000-byte
        // file is only read.
        rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto result = ReplaceFileSafely(target, std::string(5000, 'n'));
        // 0 means NoSpace. Any other status exits as 1 plus its value, so the failure shows which
        // status came back.
        return result.status == ReplaceStatus::NoSpace ? 0 : 1 + int(result.status);
    });
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(0, end.code);
    EXPECT_EQ(old, ReadFile(target));
    EXPECT_EQ(1u, EntriesIn(dir.Path()));
}

// Root may write any folder, so as root the replace runs in a child that has become an
// ordinary user (nobody) first; the child's exit status carries the result.
static ReplaceStatus ReplaceAsOrdinaryUser(const std::filesystem::path& target) {
    // Without root the process is already an ordinary user, so the replace runs in place.
    if (geteuid() != 0) return ReplaceFileSafely(target, "x").status;
    const pid_t pid = fork();
    if (pid == 0) {
        // Groups go first, then the group id, then the user id: once setuid has run, the process
        // may no longer change its groups. Exit 100 marks a failed switch.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
        // The status value is the exit code, so the statuses must fit in 0 to 255 and stay clear
        // of the 100 marker.
        _exit(static_cast<int>(ReplaceFileSafely(target, "x").status));
    }
    int status = 0;
    // A failed fork, wait or switch, or an abnormal end, all count as Failed.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 100)
        return ReplaceStatus::Failed;
    return static_cast<ReplaceStatus>(WEXITSTATUS(status));
}

TEST(Files, SafeReplaceInAFolderItMayNotWriteIsNotPermitted) {
    TempFolder dir;
    std::filesystem::create_directory(dir / "locked");
    // 0755 on the outer folder lets the unprivileged user reach "locked". 0555 on "locked" lets it
    // read the folder but create nothing in it.
    chmod(dir.Path().c_str(), 0755);
    chmod((dir / "locked").c_str(), 0555);
    const ReplaceStatus status = ReplaceAsOrdinaryUser(dir / "locked/file");
    chmod((dir / "locked").c_str(), 0700);
    EXPECT_EQ(ReplaceStatus::NotPermitted, status);
    EXPECT_FALSE(std::filesystem::exists(dir / "locked/file"));
}

TEST(Files, AnyFileMatchesPrefixAndSuffixOfRegularFilesOnly) {
    TempFolder dir;
    EXPECT_FALSE(AnyFileMatches(dir.Path(), "W10_", ".so"));
    // A folder whose name matches must not count, because only regular files do.
    std::filesystem::create_directory(dir / "W10_folder.so");
    // A lowercase prefix must not match, so the match is case-sensitive, and W10_x.so.bak has the
    // suffix only in the middle.
    WriteFile(dir / "w10_lower.so", "");
    WriteFile(dir / "W10_x.so.bak", "");
    EXPECT_FALSE(AnyFileMatches(dir.Path(), "W10_", ".so"));
    WriteFile(dir / "W10_.so", "");  // the wildcard may match nothing
    EXPECT_TRUE(AnyFileMatches(dir.Path(), "W10_", ".so"));
    // A missing folder gives false rather than an error.
    EXPECT_FALSE(AnyFileMatches(dir / "missing", "W10_", ".so"));
}

// The write-beside name must not make a valid name too long: a 253-character name saves.
TEST(Files, SafeReplaceSavesANameThatLeavesNoRoomForTheSuffix) {
    TempFolder dir;
    // 255 is the longest name common Linux file systems accept. At 253 and 255, a temporary named
    // by appending a suffix to the name would not fit.
    for (std::size_t length : {std::size_t(200), std::size_t(253), std::size_t(255)}) {
        // length - 6 S characters plus the six of ".RT61P" make exactly length characters, for
        // example 247 S then ".RT61P" for 253.
        const std::string target = dir / (std::string(length - 6, 'S') + ".RT61P").substr(0, length);
        WriteFile(target, "old");
        const auto result = ReplaceFileSafely(target, "new");
        ASSERT_TRUE(result.ok()) << length << ": " << result.Reason();
        EXPECT_EQ("new", ReadFile(target));
        // The target is removed so that zero entries proves nothing else was left.
        std::filesystem::remove(target);
        EXPECT_EQ(0u, EntriesIn(dir.Path())) << length << ": a temporary was left";
    }
}

// What a kill between write and rename leaves: removed once its process is gone, never
// while it lives (it may be saving), and nothing else.
TEST(Files, LeftoverTemporariesOfEndedProcessesAreRemoved) {
    TempFolder dir;
    testsupport::ChildProcess gone;
    // A child that exits at once gives a pid whose process has ended and, once waited for, has
    // been reaped.
    ASSERT_TRUE(gone.Fork([] { return 0; }));
    const std::string dead = std::to_string(gone.Pid());
    gone.Wait(std::chrono::seconds(10));
    const std::string mine = std::to_string(getpid());
    // Leftover pattern: a name (possibly empty), ".~", the pid of an ended process, "_" and a
    // number.
    const std::vector<std::string> leftovers = {"RT61CFG.CFG.~" + dead + "_0", ".~" + dead + "_12"};
    // Each kept name misses one condition: a live pid (this process or pid 1), a non-numeric pid,
    // no "_n" part, or more text after the number. The plain target is kept as well.
    const std::vector<std::string> kept = {"RT61CFG.CFG.~" + mine + "_0", "RT61CFG.CFG.~1_0", "A.~x_1", "A.~" + dead,
                                           "A.~" + dead + "_1.BAK",       "RT61CFG.CFG"};
    for (const auto& name : leftovers) WriteFile(dir / name, "half");
    for (const auto& name : kept) WriteFile(dir / name, "keep");
    // A folder with a matching name is expected to stay, so only files are swept.
    std::filesystem::create_directory(dir / ("D.~" + dead + "_2"));

    auto removed = RemoveLeftoverTemporaries(dir.Path());
    // Directory order is unspecified, so both lists are sorted before comparing.
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected;
    for (const auto& name : leftovers) expected.push_back(dir / name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, removed);
    for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir / ("D.~" + dead + "_2")));
}

// A read-only file system is a failed save with its reason, not a "read-only file".
TEST(Files, SafeReplaceOnAReadOnlyFileSystemFails) {
    // Mounting a tmpfs needs root, so other users skip this test.
    if (geteuid() != 0) GTEST_SKIP() << "needs a mount of its own (root)";
    TempFolder dir;
    const std::string mountPoint = dir / "ro";
    std::filesystem::create_directory(mountPoint);
    const auto end = testsupport::RunInChild([&] {
        // A new mount namespace with "/" made private recursively keeps the tmpfs and its remount
        // inside this child. Codes 100 and up mean the stage could not be built.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
            return 100;
        const std::string target = mountPoint + "/RT61CFG.CFG";
        WriteFile(target, "old");
        // The remount comes after the file is written, so the target exists and only the file
        // system refuses the write.
        if (mount("none", mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 101;
        const ReplaceResult checked = CheckReplaceable(target);
        const ReplaceResult result = ReplaceFileSafely(target, "new");
        // Both the check and the replace must carry EROFS, and the replace must report
        // NotPermitted rather than ReadOnly.
        const bool reported = result.status == ReplaceStatus::NotPermitted && result.error == EROFS &&
                              result.Reason() == "read-only file system" && checked.error == EROFS;
        return reported && ReadFile(target) == "old" ? 0 : 1;
    });
    ASSERT_TRUE(end.exited);
    if (end.code >= 100) GTEST_SKIP() << "no mount namespace here (" << end.code << ")";
    EXPECT_EQ(0, end.code);
}

TEST(Files, ReadingWithoutFollowingALinkRefusesTheLink) {
    TempFolder dir;
    WriteFile(dir / "secret", "private");
    std::filesystem::create_symlink(dir / "secret", dir / "RT61CFG.CFG");
    std::string content;
    // false asks not to follow links, so the link is refused and content stays empty. The default
    // call then follows it.
    const ReadResult refused = ReadRegularFile(dir / "RT61CFG.CFG", content, false);
    EXPECT_EQ(ReadStatus::NotRegularFile, refused.status);
    EXPECT_EQ("a link, not followed", refused.Reason());
    EXPECT_TRUE(content.empty());
    EXPECT_TRUE(ReadRegularFile(dir / "RT61CFG.CFG", content));
    EXPECT_EQ("private", content);
}
