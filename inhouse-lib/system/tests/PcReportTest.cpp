/*
 * These tests check the PC report in two ways. One builds PcReportFacts by hand (FixtureFacts);
 * the other maps Linux SystemFacts through MapSystemFacts. Either way the facts go through
 * PcInfoEntries or the per-section text functions, and the result is compared with golden files or
 * searched for single lines. FixtureSource replaces the facts source read by CurrentPcReportFacts,
 * and so by GetAdapterInfo, GetDriveSpace and LogPcInfo. It restores the live source when it
 * leaves scope, so a test that uses those lookups must hold one. The last test reads the real
 * machine.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "inhouse/PcReportFacts.h"
#include "inhouse/QelBorPcUtilsUnit.h"
#include "inhouse/QelSpecialNetworkUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "testsupport/Files.h"

using testsupport::ReadFile;

namespace {

using inhouse::AdapterTypeText;
using inhouse::ArchitectureText;
using inhouse::CpuInfoText;
using inhouse::CurrentPcReportFacts;
using inhouse::DriveTypeText;
using inhouse::MapSystemFacts;
using inhouse::MemoryInfoText;
using inhouse::NetworkInfoEntries;
using inhouse::OsInfoText;
using inhouse::PcInfoEntries;
using inhouse::PcInfoEntry;
using inhouse::PcReportFacts;
using inhouse::PlatformText;
using inhouse::ProcessorTypeText;
using inhouse::SetPcReportFactsSource;
using inhouse::WindowsOsName;

PcReportFacts::Adapter Nic(uint32_t index, uint32_t type, std::string name, std::string description,
                           std::vector<uint8_t> address, std::string ip, std::string gateway) {
    PcReportFacts::Adapter a;
    a.comboIndex = index;
    a.type = type;
    a.name = std::move(name);
    a.description = std::move(description);
    a.address = std::move(address);
    a.ipAddress = std::move(ip);
    a.ipMask = "255.255.255.0";
    a.gateway = std::move(gateway);
    return a;
}

// A PC with the report's edge cases: a Windows version the table calls newer, 16 GiB,
// a 2 TB disk cut to ten characters, a twelve-processor mask, six adapters.
PcReportFacts FixtureFacts() {
    // Version 6.2 maps to "Newer Windows Version" in the OS table. The memory figure shows the
    // report's MB of 1,024,000 bytes: 17179869184 / 1024000 gives the "16777.216 MB" the log test
    // looks for.
    PcReportFacts f;
    f.osBits = "32";
    f.majorVersion = 6;
    f.minorVersion = 2;
    f.buildNumber = 9200;
    f.platformId = 2;
    f.productSuite = " (Terminal Server  )";
    f.totalPhys = 17179869184ULL;
    f.availPhys = 8589934592ULL;
    f.totalPageFile = 19327352832ULL;
    f.availPageFile = 1000;
    f.totalVirtual = 2147352576ULL;
    f.availVirtual = 2000000000ULL;
    // Each drive is given as letter, total bytes, free bytes and drive type. Z's total of
    // 2199023255552 / 1024000 = 2147483.648 is printed cut to "2147483.64". The lookup test asks
    // for the lowercase 'z' and gets Z's numbers.
    f.drives = {{'Z', 2199023255552ULL, 1024000000ULL, 4},
                {'A', 1, 1, 2},  // never examined
                {'C', 1024000000ULL, 512000000ULL, 3},
                {'d', 0, 0, 2},
                {'E', 4096000, 1024, 9}};
    f.processorArchitecture = 0;
    f.oemId = 0;
    // 0xFFF has twelve bits set, one for each of the twelve processors.
    f.activeProcessorMask = 0xFFF;
    f.numberOfProcessors = 12;
    f.processorType = 586;
    f.pageSize = 4096;
    f.processorLevel = 6;
    f.processorRevision = 0x5504;
    f.mhz = "2400";
    f.vendorIdentifier = "GenuineIntel";
    f.processorName = "Intel(R) Xeon(R) Gold 6148 CPU @ 2.40GHz";
    // There are six adapters. Type 71 has no entry in AdapterTypeText. The fourth adapter has a
    // seven-byte address, and the golden test finds only its first six bytes in
    // NicTable[3].macAddress. The log test expects the network entry to report four of the six.
    f.adapters = {Nic(7, 6, "{4D36E972-E325-11CE-BFC1-08002BE10318}", "Intel(R) Ethernet Connection I219-LM",
                      {0x00, 0x1B, 0x21, 0x3A, 0x4F, 0x5C}, "192.168.1.20", "192.168.1.1"),
                  Nic(12, 71, "wlan0", "iwlwifi", {0x0A, 0x0B, 0x0C}, "0.0.0.0", "0.0.0.0"),
                  Nic(3, 23, "ppp0", "", {}, "10.0.0.5", "0.0.0.0"),
                  Nic(4, 28, "sl0", "slip", {1, 2, 3, 4, 5, 6, 7}, "10.1.0.2", "10.1.0.1"),
                  Nic(5, 6, "eth4", "fifth", {}, "0.0.0.0", "0.0.0.0"),
                  Nic(6, 6, "eth5", "sixth", {}, "0.0.0.0", "0.0.0.0")};
    return f;
}

// Puts each entry under a "#### code N" line. The golden files hold the report in this form.
std::string Render(const std::vector<PcInfoEntry>& entries) {
    std::string out;
    for (const auto& e : entries) out += "#### code " + std::to_string(e.code) + "\n" + e.text + "\n";
    return out;
}

// The report's facts come from the fixture for the length of a test.
struct FixtureSource {
    // The lambda captures the facts by value, so the source keeps its own copy after the
    // constructor's argument is gone.
    explicit FixtureSource(PcReportFacts facts) {
        SetPcReportFactsSource([facts] { return facts; });
    }
    // A null source hands CurrentPcReportFacts back to the machine itself, which
    // ThisMachineGivesASaneReport relies on.
    ~FixtureSource() { SetPcReportFactsSource(nullptr); }
};

}  // namespace

// The non-empty assertion keeps a missing golden file from showing up only as a text difference.
// The NicTable checks show that building the entries also fills NicTable.
TEST(PcReport, FixtureFactsGiveTheGoldenText) {
    const std::string golden = ReadFile(std::string(SYSTEM_TEST_FIXTURES) + "/pc-report-golden.txt");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(golden, Render(PcInfoEntries(FixtureFacts())));
    EXPECT_EQ("slip", NicTable[3].description);
    EXPECT_EQ("01-02-03-04-05-06", NicTable[3].macAddress);
}

TEST(PcReport, Tables) {
    struct Os {
        uint32_t major, minor;
        int32_t platform;
        const char* name;
    };
    for (const Os& c :
         {Os{3, 51, 2, "Windows NT 3.51"}, Os{3, 50, 2, "Unknown (NT 3.X ?)"}, Os{4, 10, 1, "Windows 98"},
          Os{4, 90, 1, "Windows Me"}, Os{4, 3, 1, "Windows ??"}, Os{4, 0, 2, "Windows NT 4.0"},
          Os{4, 0, 1, "Windows 95"}, Os{5, 0, 2, "Windows 2000"}, Os{5, 1, 2, "Windows XP"},
          Os{5, 2, 2, "Windows Server 2003 family"}, Os{5, 3, 2, "Newer Windows Version"}, Os{6, 0, 2, "Vista"},
          Os{6, 1, 2, "Windows 7"}, Os{6, 2, 2, "Newer Windows Version"}, Os{10, 0, 2, ""}})
        EXPECT_EQ(c.name, WindowsOsName(c.major, c.minor, c.platform)) << c.major << "." << c.minor;
    EXPECT_EQ("Win32s under Windows 3.x", PlatformText(0));
    EXPECT_EQ("A Windows version NOT SUPPORTED at this time", PlatformText(3));
    EXPECT_EQ("The drive type cannot be determined.", DriveTypeText(0));
    EXPECT_EQ("RAM disk.", DriveTypeText(6));
    EXPECT_EQ("PROCESSOR_ARCHITECTURE_MSIL", ArchitectureText(8));
    EXPECT_EQ("PROCESSOR_ARCHITECTURE_UNKNOWN", ArchitectureText(0xFFFF));
    EXPECT_EQ("ALPHA 21064", ProcessorTypeText(21064));
    EXPECT_EQ("", ProcessorTypeText(8664));
    EXPECT_EQ("Lookback", AdapterTypeText(24));
    EXPECT_EQ("Unknown type 131", AdapterTypeText(131));
}

// With architecture 5 the "Processor level" line is left out. An empty vendor string brings in the
// OEM ID line, and an empty speed prints "N/A".
TEST(PcReport, CpuLinesDependOnArchitectureAndKnownSpeed) {
    PcReportFacts f = FixtureFacts();
    f.processorArchitecture = 5;
    f.oemId = 5;
    f.vendorIdentifier.clear();
    f.mhz.clear();
    const std::string text = CpuInfoText(f);
    EXPECT_EQ(std::string::npos, text.find("Processor level"));
    EXPECT_NE(std::string::npos, text.find("  OEM ID (vendor)             : 5\r\n"));
    EXPECT_NE(std::string::npos, text.find("  Speed (registry)            : N/A\r\n"));
    EXPECT_NE(std::string::npos, text.find("PROCESSOR_ARCHITECTURE_ARM"));
}

// Default facts have no adapters and error 0, so the result is the section header plus the
// none-found line. With error 97 the failure line comes first with code 1, and the fixture's six
// adapters are not reported.
TEST(PcReport, NetworkWithoutAdaptersOrWithAFailingQuery) {
    PcReportFacts none;
    auto entries = NetworkInfoEntries(none);
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(" .......  NETWORK INFO ....... \r\n", entries[0].text);
    EXPECT_EQ(0, entries[0].code);
    EXPECT_EQ("NO NIC ADAPTERS FOUND", entries[1].text);

    PcReportFacts failing = FixtureFacts();
    failing.adapterError = 97;
    entries = NetworkInfoEntries(failing);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("GetAdaptersInfo failed with error: 97", entries[0].text);
    EXPECT_EQ(1, entries[0].code);
    EXPECT_EQ(0, entries[1].code);
    EXPECT_EQ("NO NIC ADAPTERS FOUND", entries[2].text);

    FixtureSource source(failing);
    int32_t index = -1;
    std::string type, name, description, ip, mask, gateway;
    std::vector<uint8_t> address;
    // The failing query makes the lookup return false even for the first adapter.
    EXPECT_FALSE(GetAdapterInfo(0, index, type, name, description, address, ip, mask, gateway));
}

// Index 5 is the sixth adapter (comboIndex 6, type 6 gives "Ethernet"), and 6 is past the end.
// Index 3 keeps all seven of its address bytes.
TEST(PcReport, AdapterAndDriveLookupsFollowTheFacts) {
    FixtureSource source(FixtureFacts());
    int32_t index = -1;
    std::string type, name, description, ip, mask, gateway;
    std::vector<uint8_t> address;
    ASSERT_TRUE(GetAdapterInfo(5, index, type, name, description, address, ip, mask, gateway));
    EXPECT_EQ(6, index);
    EXPECT_EQ("Ethernet", type);
    EXPECT_FALSE(GetAdapterInfo(6, index, type, name, description, address, ip, mask, gateway));
    ASSERT_TRUE(GetAdapterInfo(3, index, type, name, description, address, ip, mask, gateway));
    EXPECT_EQ(7u, address.size());

    uint64_t free = 0, total = 0;
    EXPECT_TRUE(GetDriveSpace('z', free, total));
    EXPECT_EQ(2199023255552ULL, total);
    EXPECT_EQ(1024000000ULL, free);
    // 'Q' is a letter with no drive and '1' is outside A..Z; both give false.
    EXPECT_FALSE(GetDriveSpace('Q', free, total));
    EXPECT_FALSE(GetDriveSpace('1', free, total));
}

// Release "6.1.55-1-amd64" gives version 6.1 and build 55, and machine "x86_64" gives 64 bits.
// Memory is given as RAM total and available, swap total and free, then the process's mapped size.
// Page file is RAM plus swap: 8e9 + 2e9 = 10e9 total and 3e9 + 5e8 = 3.5e9 available.
TEST(PcReport, LinuxFactsMapOntoTheReportFields) {
    platform::SystemFacts s;
    s.os = {"Linux", "6.1.55-1-amd64", "#1 SMP", "x86_64", "Debian GNU/Linux 12 (bookworm)"};
    s.memory = {8000000000ULL, 3000000000ULL, 2000000000ULL, 500000000ULL, 400000000ULL};
    s.disks = {{"/", "overlay", "overlay", 100, 40, platform::DiskKind::Fixed},
               {"/media/usb", "/dev/sdb1", "vfat", 10, 5, platform::DiskKind::Removable},
               {"/mnt/share", "srv:/x", "nfs4", 20, 2, platform::DiskKind::Remote}};
    s.cpu.machine = "x86_64";
    s.cpu.onlineCount = 40;
    s.cpu.onlineMask = (uint64_t(1) << 40) - 1;
    s.cpu.vendorId = "AuthenticAMD";
    s.cpu.modelName = "AMD EPYC";
    s.cpu.family = 25;
    s.cpu.model = 1;
    s.cpu.stepping = 1;
    s.cpu.mhz = 0;
    s.cpu.pageSize = 4096;
    platform::NetworkAdapterFacts eth;
    eth.name = "eth0";
    eth.index = 2;
    eth.arpType = 1;
    eth.hardwareAddress = {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02};
    eth.ipAddress = "172.17.0.2";
    eth.ipMask = "255.255.0.0";
    eth.gateway = "172.17.0.1";
    platform::NetworkAdapterFacts wifi = eth;
    wifi.name = "wlan0";
    wifi.wireless = true;
    wifi.ipAddress = wifi.ipMask = wifi.gateway = "";
    platform::NetworkAdapterFacts tun;
    tun.name = "tun0";
    tun.index = 9;
    tun.arpType = 65534;
    s.adapters = {eth, wifi, tun};

    // The adapters are eth (arp type 1), a wireless copy of it with no addresses, and tun (arp
    // type 65534). None of them is marked up.
    const PcReportFacts r = MapSystemFacts(s);
    EXPECT_EQ("64", r.osBits);
    EXPECT_EQ(6u, r.majorVersion);
    EXPECT_EQ(1u, r.minorVersion);
    EXPECT_EQ(55u, r.buildNumber);
    EXPECT_EQ("Debian GNU/Linux 12 (bookworm)", r.osName.value_or("?"));
    const std::string os = OsInfoText(r);
    EXPECT_NE(std::string::npos, os.find("  Platform ID   : (-1)  Linux\r\n")) << os;
    EXPECT_NE(std::string::npos, os.find("  Service Pack  : 6.1.55-1-amd64\r\n")) << os;
    // The Platform ID line reads -1 "Linux", and the Service Pack line carries the kernel release;
    // no Product Suite line is written.
    EXPECT_EQ(std::string::npos, os.find("Product Suite"));

    EXPECT_EQ(10000000000ULL, r.totalPageFile);
    EXPECT_EQ(3500000000ULL, r.availPageFile);
    EXPECT_EQ(0u, r.totalVirtual);  // the address space was not told
    EXPECT_EQ(0u, r.availVirtual);

    // Mounts become drive letters from C in the given order. Fixed maps to type 3, Removable to 2
    // and Remote to 4.
    ASSERT_EQ(3u, r.drives.size());
    EXPECT_EQ('C', r.drives[0].letter);
    EXPECT_EQ(3u, r.drives[0].driveType);
    EXPECT_EQ('D', r.drives[1].letter);
    EXPECT_EQ(2u, r.drives[1].driveType);
    EXPECT_EQ(4u, r.drives[2].driveType);

    // Forty online CPUs are reported as 32 with a full 32-bit mask. Family 25 becomes the level,
    // model 1 and stepping 1 become revision 0x0101, and a speed of 0 becomes an empty string.
    EXPECT_EQ(0u, r.processorArchitecture);
    EXPECT_EQ(586u, r.processorType);
    EXPECT_EQ(32u, r.numberOfProcessors);
    EXPECT_EQ(0xFFFFFFFFu, r.activeProcessorMask);
    EXPECT_EQ(25u, r.processorLevel);
    EXPECT_EQ(0x0101u, r.processorRevision);
    EXPECT_EQ("", r.mhz);

    ASSERT_EQ(3u, r.adapters.size());  // none is up: by index
    EXPECT_EQ(6u, r.adapters[0].type);
    EXPECT_EQ("172.17.0.1", r.adapters[0].gateway);
    EXPECT_EQ(71u, r.adapters[1].type);
    EXPECT_EQ("0.0.0.0", r.adapters[1].ipAddress);
    EXPECT_EQ("0.0.0.0", r.adapters[1].gateway);
    EXPECT_EQ(1u, r.adapters[2].type);

    // Machine "i686" gives 32 bits. Without a pretty name the OS name is "Linux " plus the
    // release. A mapped size larger than the 3 GiB user space leaves 0 available, not a negative
    // figure.
    s.os.machine = "i686";
    s.os.prettyName.clear();
    s.memory.userAddressSpace = 3ULL << 30;
    s.memory.processAddressSpace = 20000000000000ULL;  // more than there is: nothing left
    const PcReportFacts small = MapSystemFacts(s);
    EXPECT_EQ("32", small.osBits);
    EXPECT_EQ("Linux 6.1.55-1-amd64", small.osName.value_or("?"));
    EXPECT_EQ(3ULL << 30, small.totalVirtual);
    EXPECT_EQ(0u, small.availVirtual);
}

namespace {

// Builds an interface with arp type 1. It gets a mask only when it has an IP address.
platform::NetworkAdapterFacts Interface(std::string name, unsigned index, bool up, std::string ip,
                                        std::string description, std::vector<uint8_t> mac = {}) {
    platform::NetworkAdapterFacts a;
    a.name = std::move(name);
    a.index = index;
    a.arpType = 1;  // Ethernet
    a.up = up;
    a.ipAddress = std::move(ip);
    a.ipMask = a.ipAddress.empty() ? "" : "255.255.255.0";
    a.description = std::move(description);
    a.hardwareAddress = std::move(mac);
    return a;
}

// A 64-bit Linux workstation: a program of 3 GB mapped (more than a 32-bit process could
// ever have), and down or idle virtual interfaces numbered before the real adapters.
platform::SystemFacts LinuxFixtureFacts() {
    // The CPU flags passed to UserAddressSpaceSize lack la57, so the user space is 2^47 less one
    // 4096-byte page, as the next test checks. The mapped size is 3 GiB.
    platform::SystemFacts s;
    s.os = {"Linux", "6.1.0-13-amd64", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.55-1", "x86_64",
            "Debian GNU/Linux 12 (bookworm)"};
    s.memory.totalRam = 16ULL << 30;
    s.memory.availableRam = 9ULL << 30;
    s.memory.totalSwap = 2ULL << 30;
    s.memory.freeSwap = 1ULL << 30;
    s.memory.processAddressSpace = 3221225472ULL;
    s.memory.userAddressSpace = platform::UserAddressSpaceSize(
        "x86_64", 64, "processor\t: 0\nflags\t\t: fpu vme de pse tsc msr pae lm\n", "", 4096);
    s.disks = {{"/", "/dev/nvme0n1p2", "ext4", 500107862016ULL, 250053931008ULL, platform::DiskKind::Fixed},
               {"/home", "/dev/nvme0n1p3", "ext4", 1024000000000ULL, 512000000ULL, platform::DiskKind::Fixed}};
    s.cpu.machine = "x86_64";
    s.cpu.onlineCount = 8;
    s.cpu.onlineMask = 0xFF;
    s.cpu.vendorId = "GenuineIntel";
    s.cpu.modelName = "Intel(R) Core(TM) i7-10700 CPU @ 2.90GHz";
    s.cpu.family = 6;
    s.cpu.model = 165;
    s.cpu.stepping = 5;
    s.cpu.mhz = 2900;
    s.cpu.pageSize = 4096;
    // The list mixes states. ifb0 and ifb1 are down with no address, docker0 is down with one,
    // veth is up with none, and wlp2s0 (index 7) and enp0s31f6 (index 6) are up with addresses.
    s.adapters = {Interface("ifb0", 2, false, "", ""),
                  Interface("ifb1", 3, false, "", ""),
                  Interface("docker0", 4, false, "172.17.0.1", "bridge", {0x02, 0x42, 0x5E, 0x11, 0x22, 0x33}),
                  Interface("veth1a2b3c", 5, true, "", "veth", {0x9E, 0x01, 0x02, 0x03, 0x04, 0x05}),
                  Interface("wlp2s0", 7, true, "10.20.0.7", "iwlwifi", {0x3C, 0x6A, 0xA7, 0x01, 0x02, 0x03}),
                  Interface("enp0s31f6", 6, true, "192.168.1.20", "e1000e", {0x00, 0x1B, 0x21, 0x3A, 0x4F, 0x5C})};
    // Entry 4 is wlp2s0 and entry 5 is enp0s31f6.
    s.adapters[4].wireless = true;
    s.adapters[5].gateway = "192.168.1.1";
    return s;
}

}  // namespace

TEST(PcReport, LinuxFixtureFactsGiveTheGoldenText) {
    const std::string path = std::string(SYSTEM_TEST_FIXTURES) + "/pc-report-linux-golden.txt";
    const std::string golden = ReadFile(path);
    const std::string text = Render(PcInfoEntries(MapSystemFacts(LinuxFixtureFacts())));
    // The only check is this comparison. On a difference the new text is written to a kept
    // temporary folder, and the failure names both files.
    if (golden != text) {  // for the reviewer of a change: the text as it now comes out
        testsupport::TempFolder artifacts("pc-report");
        artifacts.Keep();
        const std::string actual = artifacts / "pc-report-linux-actual.txt";
        testsupport::WriteFile(actual, text);
        ADD_FAILURE() << "the report differs from " << path << "; it is in " << actual;
    }
}

TEST(PcReport, VirtualMemoryIsThisProcessesAddressSpace) {
    platform::SystemFacts s = LinuxFixtureFacts();
    PcReportFacts r = MapSystemFacts(s);
    EXPECT_EQ((1ULL << 47) - 4096, r.totalVirtual);  // 128 TiB less the guard page
    EXPECT_EQ((1ULL << 47) - 4096 - 3221225472ULL, r.availVirtual);
    const std::string memory = MemoryInfoText(r);
    // (2^47 − 4096) / 1024000 = 137438953.46…, cut to ten characters. The second check makes sure
    // the text lacks "2097.024", the Windows-fixture figure 2147352576 / 1024000.
    EXPECT_NE(std::string::npos, memory.find("  Virtual Memory (Total)      : 137438953. MB \r\n")) << memory;
    EXPECT_EQ(std::string::npos, memory.find("2097.024")) << memory;

    // Five-level paging: the kernel shows the la57 flag and the user space reaches 2^56.
    s.memory.userAddressSpace =
        platform::UserAddressSpaceSize("x86_64", 64, "processor\t: 0\nflags\t\t: fpu la57 lm\n", "", 4096);
    r = MapSystemFacts(s);
    EXPECT_EQ((1ULL << 56) - 4096, r.totalVirtual);
    EXPECT_EQ((1ULL << 56) - 4096 - 3221225472ULL, r.availVirtual);
}

// Adapters that are up and have an address come first, by index: enp0s31f6 (6), then wlp2s0 (7).
// The rest follow by index 2, 3, 4, 5. An interface that is only up (veth) or only has an address
// (docker0) stays in the second group.
TEST(PcReport, AdaptersUpWithAnAddressComeFirst) {
    platform::SystemFacts s = LinuxFixtureFacts();
    PcReportFacts r = MapSystemFacts(s);
    std::vector<std::string> names;
    for (const auto& a : r.adapters) names.push_back(a.name);
    EXPECT_EQ((std::vector<std::string>{"enp0s31f6", "wlp2s0", "ifb0", "ifb1", "docker0", "veth1a2b3c"}), names);

    // Nothing up with an address: all by index.
    for (auto& a : s.adapters) a.up = false;
    r = MapSystemFacts(s);
    names.clear();
    for (const auto& a : r.adapters) names.push_back(a.name);
    EXPECT_EQ((std::vector<std::string>{"ifb0", "ifb1", "docker0", "veth1a2b3c", "enp0s31f6", "wlp2s0"}), names);

    // Through the unit's lookup, as LogNetworkInfo walks it.
    FixtureSource source(MapSystemFacts(LinuxFixtureFacts()));
    int32_t index = -1;
    std::string type, name, description, ip, mask, gateway;
    std::vector<uint8_t> address;
    ASSERT_TRUE(GetAdapterInfo(0, index, type, name, description, address, ip, mask, gateway));
    EXPECT_EQ(6, index);
    EXPECT_EQ("enp0s31f6", name);
    EXPECT_EQ("192.168.1.1", gateway);
}

// The header, five sections and footer make seven lines, all collected through the log's observer.
// The log is closed and reset before the file is read, and the sizes print in the report's
// 1,024,000-byte MB.
TEST(PcReport, LogPcInfoWritesOneLineEachWithTheirCodes) {
    const testsupport::TempFolder folder("pcreport");
    const std::string path = folder / "Report.Log";
    FixtureSource source(FixtureFacts());
    {
        std::vector<std::string> lines;
        TheErrorLog = std::make_unique<qelerrorlog>(path.c_str(), [&](const std::string& l) { lines.push_back(l); });
        LogPcInfo();
        TheErrorLog->CloseFile();
        TheErrorLog.reset();
        ASSERT_EQ(7u, lines.size());
        EXPECT_EQ(0u, lines[0].rfind("000000  ", 0));
        EXPECT_EQ(0u, lines[5].rfind("000004  ", 0));  // the network entry: four adapters of six
        EXPECT_NE(std::string::npos, lines[6].find("END PC INFO"));
    }
    const std::string log = ReadFile(path);
    EXPECT_NE(std::string::npos, log.find("  Memory (Total)              : 16777.216 MB \r\n"));
    EXPECT_NE(std::string::npos, log.find("  Total Space : 2147483.64 MBytes \r\n"));
}

// A null source makes the report read this machine. Page file at least RAM follows from page file
// being RAM plus swap, the first drive letter is C, and the loopback interface never appears among
// the adapters.
TEST(PcReport, ThisMachineGivesASaneReport) {
    SetPcReportFactsSource(nullptr);
    const PcReportFacts f = CurrentPcReportFacts();
    EXPECT_GT(f.totalPhys, 0u);
    EXPECT_LE(f.availPhys, f.totalPhys);
    EXPECT_GE(f.totalPageFile, f.totalPhys);
    ASSERT_FALSE(f.drives.empty());
    EXPECT_EQ('C', f.drives[0].letter);
    EXPECT_GT(f.drives[0].totalBytes, 0u);
    EXPECT_GE(f.numberOfProcessors, 1u);
    EXPECT_NE(0u, f.activeProcessorMask & 1);
    EXPECT_EQ(0, f.adapterError);
    // This 64-bit process's own address space, with its mapped size taken off.
    if (sizeof(void*) == 8) {
        // Checked only in a 64-bit process: its address space must exceed 4 GiB, and what is left
        // must lie strictly between 0 and the total.
        EXPECT_GT(f.totalVirtual, uint64_t(1) << 32);
        EXPECT_GT(f.availVirtual, 0u);
        EXPECT_LT(f.availVirtual, f.totalVirtual);
    }

    const std::string text = Render(PcInfoEntries(f));
    EXPECT_NE(std::string::npos, text.find("Disk C\r\n"));
    EXPECT_NE(std::string::npos, text.find("  Page size (KBytes)          : "));
    EXPECT_EQ(std::string::npos, text.find("Nan"));
    EXPECT_EQ(std::string::npos, text.find("INVALID"));
    for (const auto& a : f.adapters) EXPECT_NE("lo", a.name);
    std::cout << text;  // for the reader of the test log
}
