/*
 * Tests the named mutex, the single-instance guard and dynamic library loading. Mutexes with the
 * same name share one lock that its owning thread can take again and that other threads must wait
 * for. The guard's lock place is steered by XDG_RUNTIME_DIR, TMPDIR and the working directory; the
 * fixtures point these at temporary folders and restore them afterwards. Without a runtime folder,
 * the guard is expected to use a private per-user folder under TMPDIR, and a lock in the start-up
 * folder when that name is planted by someone else.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "platform/Files.h"
#include "platform/NamedMutex.h"
#include "platform/SingleInstance.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Files.h"

using namespace platform;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

TEST(NamedMutex, SameNameSharesOneLockAcrossInstances) {
    NamedMutex a("ERRORLOGGING_Rt61App1234");
    NamedMutex b("ERRORLOGGING_Rt61App1234");
    NamedMutex other("ERRORLOGGING_Rt61App9999");
    ASSERT_TRUE(a.Wait(100));
    EXPECT_TRUE(b.Wait(0));  // same thread owns it: recursive, as the originals
    bool gotShared = true;
    bool gotOther = false;
    // From another thread, b shares a's lock and so times out. "other" is a separate lock and is
    // taken. a.Release from a non-owner must leave the lock held.
    std::thread t([&] {
        gotShared = b.Wait(20);
        gotOther = other.Wait(20);
        if (gotOther) other.Release();
        a.Release();  // not the owner: ignored
    });
    t.join();
    EXPECT_FALSE(gotShared);
    EXPECT_TRUE(gotOther);

    // The lock was taken twice on this thread, through a and through b, so two releases are needed
    // before another thread can take it.
    b.Release();
    a.Release();
    std::thread u([&] {
        gotShared = b.Wait(1000);
        if (gotShared) b.Release();
    });
    u.join();
    EXPECT_TRUE(gotShared);
}

TEST(NamedMutex, WaiterGetsTheLockWhenReleased) {
    NamedMutex a("TIMERCLASS_GETTIME_MUTEX_1");
    ASSERT_TRUE(a.Wait(0));
    std::atomic<bool> got{false};
    // The waiter may block or arrive after the release. Either way it should get the lock well
    // within 60 s.
    std::thread t([&] {
        NamedMutex b("TIMERCLASS_GETTIME_MUTEX_1");
        got = b.Wait(60000);
        b.Release();
    });
    a.Release();
    t.join();
    EXPECT_TRUE(got);
}

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // hadOld_ records whether the variable was set at all, so an unset variable is unset again
        // rather than set to empty.
        saved_ = old ? old : "";
        hadOld_ = old != nullptr;
        // 0700 is the mode a per-user runtime folder is required to have.
        chmod(dir_.Path().c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", dir_.Path().c_str(), 1);
        // The start-up folder's lock goes here, not into the folder the test runs in.
        cwd_ = CurrentDirectory();
        ASSERT_TRUE(ChangeDirectory(dir_.Path().string()));
    }
    void TearDown() override {
        ChangeDirectory(cwd_);
        if (hadOld_)
            setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    TempFolder dir_;
    std::string saved_, cwd_;
    bool hadOld_ = false;
};

TEST_F(SingleInstance, HeldByAnotherProcessUntilItDies) {
    // "ready" tells the parent the child has tried the lock, and "quit" holds the child until the
    // parent has checked.
    int ready[2], quit[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(quit));
    testsupport::ChildProcess child;
    ASSERT_TRUE(child.Fork([&] {
        SingleInstanceGuard holder;
        char c = holder.Acquire("Protect Rt61App") ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1 || read(quit[0], &c, 1) < 0) return 2;
        return 0;  // dies without releasing: the OS drops the lock
    }));
    char c = 0;
    ASSERT_EQ(1, read(ready[0], &c, 1));
    ASSERT_EQ('y', c);

    SingleInstanceGuard second;
    // The same name is refused while the child holds it, and a different name is unaffected.
    EXPECT_FALSE(second.Acquire("Protect Rt61App"));
    SingleInstanceGuard unrelated;
    EXPECT_TRUE(unrelated.Acquire("Protect_Slotscan_1430"));

    ASSERT_EQ(1, write(quit[1], "q", 1));
    ASSERT_TRUE(child.Wait(std::chrono::seconds(60)));
    // The guard that was refused can try again once the holder is gone.
    EXPECT_TRUE(second.Acquire("Protect Rt61App"));
    for (int fd : {ready[0], ready[1], quit[0], quit[1]}) close(fd);
}

TEST_F(SingleInstance, ReleaseLetsTheNextOneIn) {
    SingleInstanceGuard first, second;
    ASSERT_TRUE(first.Acquire("Protect Rt60PApp"));
    EXPECT_FALSE(second.Acquire("Protect Rt60PApp"));
    first.Release();
    EXPECT_TRUE(second.Acquire("Protect Rt60PApp"));
}

// Without a runtime folder (ssh, su, cron): the shared temporary name may have been
// taken by someone else, and the guard must then neither run unguarded nor use it.
class SingleInstanceWithoutRuntimeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // An unset variable is kept as nullopt, so TearDown unsets it rather than setting it
        // empty.
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        }
        unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::create_directory(tmp);
        std::filesystem::create_directory(start);
        setenv("TMPDIR", tmp.c_str(), 1);
        cwd_ = CurrentDirectory();
        ASSERT_TRUE(ChangeDirectory(start));
    }
    void TearDown() override {
        ChangeDirectory(cwd_);
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }
    TempFolder dir_;
    const std::string tmp = dir_ / "tmp", start = dir_ / "start";
    // The per-user folder name the guard is expected to use under TMPDIR, built from the effective
    // uid.
    const std::string shared = tmp + "/rtsuite-" + std::to_string(geteuid());
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
    std::string cwd_;
};

TEST_F(SingleInstanceWithoutRuntimeFolder, APrivateFolderIsMadeAndGuardsOneCopy) {
    SingleInstanceGuard first, second;
    ASSERT_EQ(SingleInstanceStatus::Acquired, first.TryAcquire("Protect Rt61App")) << first.Reason();
    // The space in the name becomes an underscore: "Protect Rt61App" gives "Protect_Rt61App.lock".
    EXPECT_EQ(shared + "/Protect_Rt61App.lock", first.LockPath());
    struct stat st {};
    ASSERT_EQ(0, lstat(shared.c_str(), &st));
    // Only the owner may use the folder the guard made.
    EXPECT_EQ(0700u, st.st_mode & 0777);
    EXPECT_EQ(SingleInstanceStatus::AlreadyRunning, second.TryAcquire("Protect Rt61App"));
    EXPECT_FALSE(second.Reason().empty());
}

TEST_F(SingleInstanceWithoutRuntimeFolder, ANamePlantedBySomeoneElseIsNeverUsedNorFailsOpen) {
    const std::string elsewhere = dir_ / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    chmod(elsewhere.c_str(), 0700);
    struct Row {
        const char* what;
        std::function<bool()> plant;  // false: cannot be staged here
    } rows[] = {
        {"a link to a folder", [&] { return symlink(elsewhere.c_str(), shared.c_str()) == 0; }},
        {"a folder others may write",
         [&] { return mkdir(shared.c_str(), 0700) == 0 && chmod(shared.c_str(), 0777) == 0; }},
        {"a plain file",
         [&] {
             WriteFile(shared, "");
             return true;
         }},
        {"a folder of another user",
         [&] {
             // Only root can give the folder to uid 65534, so for other users this row is skipped.
             return geteuid() == 0 && mkdir(shared.c_str(), 0700) == 0 && chown(shared.c_str(), 65534, 65534) == 0;
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts clean: the planted name and any lock left in the start-up folder are
        // removed.
        std::filesystem::remove_all(shared);
        for (auto& e : std::filesystem::directory_iterator(start)) std::filesystem::remove_all(e.path());
        if (!r.plant()) continue;
        SingleInstanceGuard first, second;
        // Two copies still exclude each other: the lock moves to the start-up folder.
        ASSERT_EQ(SingleInstanceStatus::Acquired, first.TryAcquire("Protect Rt60PApp")) << first.Reason();
        // The lock path must begin with the start-up folder and a slash.
        EXPECT_EQ(0u, first.LockPath().rfind(start + "/", 0)) << first.LockPath();
        EXPECT_FALSE(second.Acquire("Protect Rt60PApp"));
        EXPECT_EQ(SingleInstanceStatus::AlreadyRunning, second.Status());
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "the lock was made through the link";
    }
}

TEST_F(SingleInstanceWithoutRuntimeFolder, NoLockOfItsOwnRefusesWithAReason) {
    // The per-user name is planted as a link to a folder that does not exist here, so the probe's
    // lock lands in the start-up folder and reveals its path.
    ASSERT_EQ(0, symlink((dir_ / "elsewhere").c_str(), shared.c_str()));
    SingleInstanceGuard probe;
    ASSERT_EQ(SingleInstanceStatus::Acquired, probe.TryAcquire("Protect Slotscan_1430"));
    const std::string startLock = probe.LockPath();
    probe.Release();
    // The lock file is removed so its name can be taken by a FIFO next.
    std::filesystem::remove(startLock);

    // The start-up folder's lock name taken too: a FIFO (which must not block) or a link.
    ASSERT_EQ(0, mkfifo(startLock.c_str(), 0600));
    SingleInstanceGuard guard;
    EXPECT_FALSE(guard.Acquire("Protect Slotscan_1430"));
    EXPECT_EQ(SingleInstanceStatus::LockFailed, guard.Status());
    EXPECT_NE(std::string::npos, guard.Reason().find("could not lock")) << guard.Reason();
    // The reason names both places tried, the per-user folder and the start-up folder's lock.
    EXPECT_NE(std::string::npos, guard.Reason().find(shared)) << guard.Reason();
    EXPECT_NE(std::string::npos, guard.Reason().find(startLock)) << guard.Reason();

    std::filesystem::remove(startLock);
    const std::string victim = dir_ / "victim";
    WriteFile(victim, "precious");
    ASSERT_EQ(0, symlink(victim.c_str(), startLock.c_str()));
    // A link in place of the lock must also be refused, and its target's content must stay
    // unchanged.
    EXPECT_EQ(SingleInstanceStatus::LockFailed, guard.TryAcquire("Protect Slotscan_1430"));
    EXPECT_EQ("precious", ReadFile(victim));
}

// Copies started in one folder find each other there, whatever their environments say
// about the per-user lock.
TEST_F(SingleInstanceWithoutRuntimeFolder, ASecondCopyInTheSameFolderRefusesWhateverItsEnvironment) {
    const std::string runtimeA = dir_ / "runA", runtimeB = dir_ / "runB", tmpB = dir_ / "tmpB";
    for (const std::string& d : {runtimeA, runtimeB, tmpB}) ASSERT_EQ(0, mkdir(d.c_str(), 0700));
    SingleInstanceGuard first, second, elsewhere;
    setenv("XDG_RUNTIME_DIR", runtimeA.c_str(), 1);
    // With runtimeA set, the lock goes into runtimeA.
    ASSERT_EQ(SingleInstanceStatus::Acquired, first.TryAcquire("Protect Rt61App")) << first.Reason();
    EXPECT_EQ(runtimeA + "/Protect_Rt61App.lock", first.LockPath());

    struct Env {
        const char* what;
        std::function<void()> apply;
    } envs[] = {
        {"another runtime folder", [&] { setenv("XDG_RUNTIME_DIR", runtimeB.c_str(), 1); }},
        {"no runtime folder, another TMPDIR",
         [&] {
             unsetenv("XDG_RUNTIME_DIR");
             setenv("TMPDIR", tmpB.c_str(), 1);
         }},
    };
    for (const Env& e : envs) {
        SCOPED_TRACE(e.what);
        e.apply();
        // The second guard's per-user lock lies elsewhere each time, so only the start-up folder's
        // lock can refuse it, and the reason names that folder.
        EXPECT_EQ(SingleInstanceStatus::AlreadyRunning, second.TryAcquire("Protect Rt61App"));
        EXPECT_NE(std::string::npos, second.Reason().find(start)) << second.Reason();
    }
    // The per-user lock of the other environment was given back with the refusal.
    first.Release();
    // After first releases, second takes the lock under the last environment: no runtime folder,
    // TMPDIR at tmpB.
    EXPECT_EQ(SingleInstanceStatus::Acquired, second.TryAcquire("Protect Rt61App")) << second.Reason();
    // Another folder, the same user: the per-user lock still keeps one copy.
    ASSERT_TRUE(ChangeDirectory(dir_.Path().string()));
    // "elsewhere" shares second's environment, so second's per-user lock under tmpB refuses it in
    // another folder.
    EXPECT_EQ(SingleInstanceStatus::AlreadyRunning, elsewhere.TryAcquire("Protect Rt61App"));
}

TEST(DynamicLibrary, MissingLibraryAndSymbolGiveTheSystemText) {
    DynamicLibrary lib;
    EXPECT_FALSE(lib.Load("/nonexistent/RT61DLL.so"));
    EXPECT_FALSE(lib.IsLoaded());
    // The failed load's message contains the path, and Symbol on an unloaded library gives null.
    EXPECT_NE(std::string::npos, lib.LastError().find("/nonexistent/RT61DLL.so")) << lib.LastError();
    EXPECT_EQ(nullptr, lib.Symbol("ReadRt61VoltsStatus"));

    // libm is found by its soname through the system's search path.
    ASSERT_TRUE(lib.Load("libm.so.6")) << lib.LastError();
    EXPECT_NE(nullptr, lib.Symbol("cos"));
    EXPECT_EQ(nullptr, lib.Symbol("NoSuchEntryPoint"));
    // After a failed lookup, LastError names the missing symbol.
    EXPECT_NE(std::string::npos, lib.LastError().find("NoSuchEntryPoint")) << lib.LastError();
    lib.Unload();
    EXPECT_FALSE(lib.IsLoaded());
}
