#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "DynamicLibrary.h"
#include "NamedMutex.h"
#include "SingleInstance.h"
#include "TempFolder.h"

using namespace platform;

TEST(NamedMutex, SameNameSharesOneLockAcrossInstances)
{
    NamedMutex a("ERRORLOGGING_Rt61App1234");
    NamedMutex b("ERRORLOGGING_Rt61App1234");
    NamedMutex other("ERRORLOGGING_Rt61App9999");
    ASSERT_TRUE(a.Wait(100));
    EXPECT_TRUE(b.Wait(0));  // same thread owns it: recursive, as the originals
    bool gotShared = true;
    bool gotOther = false;
    std::thread t([&] {
        gotShared = b.Wait(20);
        gotOther = other.Wait(20);
        if (gotOther)
            other.Release();
        a.Release();  // not the owner: ignored
    });
    t.join();
    EXPECT_FALSE(gotShared);
    EXPECT_TRUE(gotOther);

    b.Release();
    a.Release();
    std::thread u([&] {
        gotShared = b.Wait(1000);
        if (gotShared)
            b.Release();
    });
    u.join();
    EXPECT_TRUE(gotShared);
}

TEST(NamedMutex, WaiterGetsTheLockWhenReleased)
{
    NamedMutex a("TIMERCLASS_GETTIME_MUTEX_1");
    ASSERT_TRUE(a.Wait(0));
    std::atomic<bool> got{false};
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
    void SetUp() override
    {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        saved_ = old ? old : "";
        hadOld_ = old != nullptr;
        chmod(dir_.path.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", dir_.path.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadOld_)
            setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    TempFolder dir_;
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(SingleInstance, HeldByAnotherProcessUntilItDies)
{
    int ready[2], quit[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(quit));
    pid_t pid = fork();
    if (pid == 0) {
        SingleInstanceGuard holder;
        char c = holder.Acquire("Protect Rt61App") ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1 || read(quit[0], &c, 1) < 0)
            _exit(2);
        _exit(0);  // dies without releasing: the OS drops the lock
    }
    char c = 0;
    ASSERT_EQ(1, read(ready[0], &c, 1));
    ASSERT_EQ('y', c);

    SingleInstanceGuard second;
    EXPECT_FALSE(second.Acquire("Protect Rt61App"));
    SingleInstanceGuard unrelated;
    EXPECT_TRUE(unrelated.Acquire("Protect_Slotscan_1430"));

    ASSERT_EQ(1, write(quit[1], "q", 1));
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(second.Acquire("Protect Rt61App"));
    for (int fd : {ready[0], ready[1], quit[0], quit[1]})
        close(fd);
}

TEST_F(SingleInstance, ReleaseLetsTheNextOneIn)
{
    SingleInstanceGuard first, second;
    ASSERT_TRUE(first.Acquire("Protect Rt60PApp"));
    EXPECT_FALSE(second.Acquire("Protect Rt60PApp"));
    first.Release();
    EXPECT_TRUE(second.Acquire("Protect Rt60PApp"));
}

TEST(DynamicLibrary, MissingLibraryAndSymbolGiveTheSystemText)
{
    DynamicLibrary lib;
    EXPECT_FALSE(lib.Load("/nonexistent/RT61DLL.so"));
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_NE(std::string::npos, lib.LastError().find("/nonexistent/RT61DLL.so")) << lib.LastError();
    EXPECT_EQ(nullptr, lib.Symbol("ReadRt61VoltsStatus"));

    ASSERT_TRUE(lib.Load("libm.so.6")) << lib.LastError();
    EXPECT_NE(nullptr, lib.Symbol("cos"));
    EXPECT_EQ(nullptr, lib.Symbol("NoSuchEntryPoint"));
    EXPECT_NE(std::string::npos, lib.LastError().find("NoSuchEntryPoint")) << lib.LastError();
    lib.Unload();
    EXPECT_FALSE(lib.IsLoaded());
}
