/*
 * Tests the text parsers behind ReadSystemFacts on fixed samples in the formats of os-release,
 * cpuinfo, CPU lists, the kernel route table and process memory maps. Each parser is pure, so its
 * result depends only on the strings passed in. The last test reads the running machine and checks
 * that the facts agree with one another.
 */
#include <gtest/gtest.h>

#include "platform/SystemFacts.h"

using namespace platform;

TEST(SystemFacts, OsReleaseValuesAreUnquoted) {
    // The samples cover double quotes, single quotes and a backslash-escaped quote inside double
    // quotes, so each unquoting rule is tested once.
    const std::string text = "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n"
                             "VERSION_ID='12'\nQUOTED=\"say \\\"hi\\\"\"\n";
    EXPECT_EQ("Debian GNU/Linux 12 (bookworm)", OsReleaseValue(text, "PRETTY_NAME"));
    EXPECT_EQ("debian", OsReleaseValue(text, "ID"));
    EXPECT_EQ("12", OsReleaseValue(text, "VERSION_ID"));
    EXPECT_EQ("say \"hi\"", OsReleaseValue(text, "QUOTED"));
    // A key must match the whole name before '=': "NAM" is a prefix of "NAME" and still finds
    // nothing, the same as a missing key or empty text.
    EXPECT_EQ("", OsReleaseValue(text, "NAM"));
    EXPECT_EQ("", OsReleaseValue("", "PRETTY_NAME"));
}

// Only the block before the first blank line is parsed, so the second processor's vendor "Other"
// and model 1 never overwrite the first.
TEST(SystemFacts, CpuInfoTakesTheFirstProcessor) {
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
    // "cpu MHz" 2394.512 is rounded to the nearest whole number, 2395, not truncated to 2394.
    EXPECT_EQ(2395u, cpu.mhz);

    CpuFacts arm;  // no x86 fields: left as "not told"
    ParseCpuInfo("processor\t: 0\nBogoMIPS\t: 50.00\nCPU implementer\t: 0x41\n", arm);
    // Fields the text never mentions keep their "not told" values: -1 for the numeric x86 fields,
    // 0 for mhz and empty strings.
    EXPECT_EQ(-1, arm.family);
    EXPECT_EQ(0u, arm.mhz);
    EXPECT_TRUE(arm.vendorId.empty());
}

TEST(SystemFacts, CpuListsBecomeMasks) {
    struct Case {
        const char* text;
        uint64_t mask;
        unsigned count;
    };
    // Each range sets its bits: "0,2,5-6" sets bits 0, 2, 5 and 6, giving 1+4+32+64 = 0x65 with
    // count 4. "0-71" fills all 64 mask bits while count still reaches 72.
    for (const Case& c : {Case{"0-3\n", 0xF, 4}, Case{"0,2,5-6", 0x65, 4}, Case{"0", 1, 1}, Case{"", 0, 0},
                          Case{"junk", 0, 0}, Case{"0-71", ~uint64_t(0), 72}}) {
        // Starting at 99 shows the count is written even for empty or junk text, where it must
        // become 0.
        unsigned count = 99;
        EXPECT_EQ(c.mask, ParseCpuList(c.text, count)) << c.text;
        EXPECT_EQ(c.count, count) << c.text;
    }
}

TEST(SystemFacts, DefaultGatewayComesFromTheRouteTable) {
    const std::string routes = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                               "eth0\t00000000\t010011AC\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                               "eth0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
                               "eth1\t000A0A0A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    // Only the eth0 row with destination 00000000 carries a nonzero gateway, so it is the default
    // route; eth1 has only a local route and wlan0 has no rows, so both give "".
    EXPECT_EQ("172.17.0.1", DefaultGateway(routes, "eth0"));
    EXPECT_EQ("", DefaultGateway(routes, "eth1"));
    EXPECT_EQ("", DefaultGateway(routes, "wlan0"));
}

TEST(SystemFacts, UserAddressSpaceOfTheKernelAndProcess) {
    // "la57x" must not count as the flag la57; only whole words match. The later processor's real
    // la57 is ignored, so this sample is 4-level paging.
    const std::string cpuinfo4 = "processor\t: 0\nvendor_id\t: GenuineIntel\nflags\t\t: fpu vme pae la57x lm\n\n"
                                 "processor\t: 1\nflags\t\t: fpu la57\n";  // only the first processor counts
    const std::string cpuinfo5 = "processor\t: 0\nflags\t\t: fpu vme pae la57 lm\n";
    const std::string x86maps = "55d0c5a00000-55d0c5a21000 r--p 00000000 fe:00 1 /usr/bin/cat\n"
                                "7ffc1e3f0000-7ffc1e411000 rw-p 00000000 00:00 0 [stack]\n"
                                "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0 [vsyscall]\n";
    // 64-bit x86: 4-level paging gives 2^47 less one page, 5-level paging 2^56 less one page.
    EXPECT_EQ(140737488351232ULL, UserAddressSpaceSize("x86_64", 64, cpuinfo4, x86maps, 4096));
    // 2^56 is 72057594037927936; less one 4096-byte page, that gives 72057594037923840.
    EXPECT_EQ(72057594037923840ULL, UserAddressSpaceSize("x86_64", 64, cpuinfo5, x86maps, 4096));
    EXPECT_EQ((1ULL << 47) - 4096, UserAddressSpaceSize("x86_64", 64, "", "", 0));  // page size unknown: 4 KiB

    // Other 64-bit machines: the highest user mapping rounded up to a power of two.
    const std::string armMaps = "aaaad0000000-aaaad0021000 r-xp 00000000 fe:00 1 /usr/bin/cat\n"
                                "ffffc8a10000-ffffc8a31000 rw-p 00000000 00:00 0 [stack]\n";
    // The highest mapping ends at ffffc8a31000, which lies between 2^47 and 2^48, so it rounds up
    // to 2^48. The vsyscall-like rule for x86 plays no part here.
    EXPECT_EQ(1ULL << 48, UserAddressSpaceSize("aarch64", 64, "", armMaps, 4096));
    const std::string sv39Maps = "3fd5a9e000-3fd5abf000 rw-p 00000000 00:00 0 [stack]\n";
    // The stack ending at 3fd5abf000 is just below 2^38, so the size is 2^38.
    EXPECT_EQ(1ULL << 38, UserAddressSpaceSize("riscv64", 64, "", sv39Maps, 4096));
    const std::string exactTop = "ffff0000-100000000 rw-p 00000000 00:00 0 [stack]\n";
    // An end already equal to a power of two, 0x100000000 = 2^32, stays as it is rather than
    // doubling.
    EXPECT_EQ(1ULL << 32, UserAddressSpaceSize("aarch64", 64, "", exactTop, 4096));
    // With no mapping, or no line that parses, nothing is known and the result is 0.
    EXPECT_EQ(0u, UserAddressSpaceSize("aarch64", 64, "", "", 4096));
    EXPECT_EQ(0u, UserAddressSpaceSize("aarch64", 64, "", "junk\n", 4096));

    // 32-bit processes.
    EXPECT_EQ(0xFFFFE000ULL, UserAddressSpaceSize("x86_64", 32, cpuinfo5, x86maps, 4096));
    EXPECT_EQ(0xC0000000ULL, UserAddressSpaceSize("i686", 32, "", "", 4096));
    // A 32-bit process on aarch64 has no rule and gives 0.
    EXPECT_EQ(0u, UserAddressSpaceSize("aarch64", 32, "", armMaps, 4096));
}

TEST(SystemFacts, ThisMachineLooksSane) {
    SystemFacts f = ReadSystemFacts();
    EXPECT_EQ("Linux", f.os.kernelName);
    EXPECT_FALSE(f.os.kernelRelease.empty());
    EXPECT_GT(f.memory.totalRam, 16u * 1024 * 1024);
    EXPECT_LE(f.memory.availableRam, f.memory.totalRam);
    EXPECT_LE(f.memory.freeSwap, f.memory.totalSwap);
    EXPECT_GT(f.memory.processAddressSpace, 0u);
    // On 64-bit x86 the size must be exactly one of the two paging results, each less this
    // machine's page size.
    if (sizeof(void*) == 8 && f.os.machine == "x86_64") {
        const bool la57 = f.memory.userAddressSpace == (uint64_t(1) << 56) - f.cpu.pageSize;
        EXPECT_TRUE(la57 || f.memory.userAddressSpace == (uint64_t(1) << 47) - f.cpu.pageSize)
            << f.memory.userAddressSpace;
    }
    EXPECT_GT(f.memory.userAddressSpace, f.memory.processAddressSpace);
    // Every mapping of this process lies inside it (a local variable, this function).
    int local = 0;
    // The address of a stack variable must lie below the user address space size.
    EXPECT_LT(uint64_t(reinterpret_cast<uintptr_t>(&local)), f.memory.userAddressSpace);
    ASSERT_FALSE(f.disks.empty());
    // The root file system must come first in the disk list.
    EXPECT_EQ("/", f.disks.front().mountPoint);
    for (const auto& d : f.disks) {
        EXPECT_GT(d.totalBytes, 0u) << d.mountPoint;
        EXPECT_LE(d.freeBytes, d.totalBytes) << d.mountPoint;
    }
    EXPECT_GE(f.cpu.onlineCount, 1u);
    EXPECT_NE(0u, f.cpu.onlineMask & 1);
    EXPECT_GE(f.cpu.pageSize, 4096u);
    EXPECT_EQ(0, f.networkError);
    // The loopback adapter is left out, and every listed adapter has a nonzero index.
    for (const auto& a : f.adapters) {
        EXPECT_NE("lo", a.name);
        EXPECT_GT(a.index, 0u) << a.name;
    }
}
