#include <gtest/gtest.h>

#include "SystemFacts.h"

using namespace platform;

TEST(SystemFacts, OsReleaseValuesAreUnquoted)
{
    const std::string text =
        "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n"
        "VERSION_ID='12'\nQUOTED=\"say \\\"hi\\\"\"\n";
    EXPECT_EQ("Debian GNU/Linux 12 (bookworm)", OsReleaseValue(text, "PRETTY_NAME"));
    EXPECT_EQ("debian", OsReleaseValue(text, "ID"));
    EXPECT_EQ("12", OsReleaseValue(text, "VERSION_ID"));
    EXPECT_EQ("say \"hi\"", OsReleaseValue(text, "QUOTED"));
    EXPECT_EQ("", OsReleaseValue(text, "NAM"));
    EXPECT_EQ("", OsReleaseValue("", "PRETTY_NAME"));
}

TEST(SystemFacts, CpuInfoTakesTheFirstProcessor)
{
    const std::string text =
        "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
        "model name\t: Intel(R) Xeon(R) Gold 6148 CPU @ 2.40GHz\nstepping\t: 4\ncpu MHz\t\t: 2394.512\n\n"
        "processor\t: 1\nvendor_id\t: Other\nmodel\t\t: 1\n";
    CpuFacts cpu;
    ParseCpuInfo(text, cpu);
    EXPECT_EQ("GenuineIntel", cpu.vendorId);
    EXPECT_EQ("Intel(R) Xeon(R) Gold 6148 CPU @ 2.40GHz", cpu.modelName);
    EXPECT_EQ(6, cpu.family);
    EXPECT_EQ(85, cpu.model);
    EXPECT_EQ(4, cpu.stepping);
    EXPECT_EQ(2395u, cpu.mhz);

    CpuFacts arm;  // no x86 fields: left as "not told"
    ParseCpuInfo("processor\t: 0\nBogoMIPS\t: 50.00\nCPU implementer\t: 0x41\n", arm);
    EXPECT_EQ(-1, arm.family);
    EXPECT_EQ(0u, arm.mhz);
    EXPECT_TRUE(arm.vendorId.empty());
}

TEST(SystemFacts, CpuListsBecomeMasks)
{
    struct Case {
        const char* text;
        uint64_t mask;
        unsigned count;
    };
    for (const Case& c : {Case{"0-3\n", 0xF, 4}, Case{"0,2,5-6", 0x65, 4}, Case{"0", 1, 1}, Case{"", 0, 0},
                          Case{"junk", 0, 0}, Case{"0-71", ~uint64_t(0), 72}}) {
        unsigned count = 99;
        EXPECT_EQ(c.mask, ParseCpuList(c.text, count)) << c.text;
        EXPECT_EQ(c.count, count) << c.text;
    }
}

TEST(SystemFacts, DefaultGatewayComesFromTheRouteTable)
{
    const std::string routes =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t010011AC\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
        "eth0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
        "eth1\t000A0A0A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    EXPECT_EQ("172.17.0.1", DefaultGateway(routes, "eth0"));
    EXPECT_EQ("", DefaultGateway(routes, "eth1"));
    EXPECT_EQ("", DefaultGateway(routes, "wlan0"));
}

TEST(SystemFacts, ThisMachineLooksSane)
{
    SystemFacts f = ReadSystemFacts();
    EXPECT_EQ("Linux", f.os.kernelName);
    EXPECT_FALSE(f.os.kernelRelease.empty());
    EXPECT_GT(f.memory.totalRam, 16u * 1024 * 1024);
    EXPECT_LE(f.memory.availableRam, f.memory.totalRam);
    EXPECT_LE(f.memory.freeSwap, f.memory.totalSwap);
    EXPECT_GT(f.memory.processAddressSpace, 0u);
    ASSERT_FALSE(f.disks.empty());
    EXPECT_EQ("/", f.disks.front().mountPoint);
    for (const auto& d : f.disks) {
        EXPECT_GT(d.totalBytes, 0u) << d.mountPoint;
        EXPECT_LE(d.freeBytes, d.totalBytes) << d.mountPoint;
    }
    EXPECT_GE(f.cpu.onlineCount, 1u);
    EXPECT_NE(0u, f.cpu.onlineMask & 1);
    EXPECT_GE(f.cpu.pageSize, 4096u);
    EXPECT_EQ(0, f.networkError);
    for (const auto& a : f.adapters) {
        EXPECT_NE("lo", a.name);
        EXPECT_GT(a.index, 0u) << a.name;
    }
}
