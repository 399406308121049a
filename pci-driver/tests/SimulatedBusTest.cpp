// The simulated bus: its description file, the registration rules and the PLX window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>

#include "DriverTestSupport.h"

using namespace drivertest;
using pcidrv::Location;
using testsupport::WriteFile;

namespace {

// One non-PLX device and two PLX cards. 03:00.0 comes after 03:01.0 so the scan's sorting is
// exercised, and the `register` keys give the grant and nolock modes.
const char* const kTwoCards = R"(
[driver]
version = 1203

[00:03.0]
id = 8086:100e
bar0 = mem32 febc0000 20000
bar1 = io c000 40
irq = 11

[03:01.0]
plx = 9080
bar0 = mem64 3800000000 100 prefetch
bar2 = io e100 100
irq = 18
irq = 19
register = nolock

[03:00.0]      ; listed out of order on purpose
plx = 9056
bar0 = mem32 febfe000 200
bar1 = io e000 100
register = grant
)";

// Assembles four bytes little-endian. The top byte is cast so the shift by 24 does not go through
// a signed int; for example, {0x0C, 0, 0, 0} gives 0xC.
std::uint32_t Dword(const std::uint8_t* b) {
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

}  // namespace

TEST(SimulatedBus, DescriptionGivesSortedDevicesConfigAndResources) {
    TempFolder folder;
    CapturedLog log;
    auto driver = OpenSimulated(folder, kTwoCards, log);
    ASSERT_TRUE(driver) << (log.lines.empty() ? "" : log.lines.back().first);
    EXPECT_STREQ(driver->BusName(), "simulated");

    windriver::WinDriverVersionRequest version{};
    driver->Control(windriver::kWinDriverCodeVersion, &version, sizeof version);
    EXPECT_EQ(version.version, 1203u);

    const auto found = Scan(*driver);
    ASSERT_EQ(found.size(), 3u);
    // Sorted by location: index 0 is 00:03.0, index 1 is 03:00.0 though it is listed last, and
    // index 2 is 03:01.0.
    EXPECT_EQ(found[1].location, (Location{3, 0, 0}));
    EXPECT_EQ(found[1].vendorId, 0x10B5u);
    EXPECT_EQ(found[1].deviceId, 0x9056u);

    // BARs in configuration space agree with the resource items, flag bits included.
    std::uint8_t config[256];
    // ReadConfig returns 0 on success.
    ASSERT_EQ(ReadConfig(*driver, {3, 1, 0}, 0, 256, config), 0u);
    // The mem64 BAR at 0x3800000000 leaves only flag bits in the low dword: 0x4 for the 64-bit
    // type plus 0x8 for prefetchable, which is 0xC.
    EXPECT_EQ(Dword(config + 0x10), 0x0000000Cu) << "64-bit prefetchable, low dword";
    EXPECT_EQ(Dword(config + 0x14), 0x38u) << "high dword";
    // bar2 is io e100, and bit 0 marks an I/O BAR, giving 0xE101.
    EXPECT_EQ(Dword(config + 0x18), 0xE101u);
    EXPECT_EQ(Dword(config + 0x2C), 0x908010B5u) << "subsystem defaults to the id";
    // The interrupt line takes the first irq (18); the pin reads 1.
    EXPECT_EQ(config[0x3C], 18);
    EXPECT_EQ(config[0x3D], 1);

    const windriver::WinDriverResourceList items = CardInfo(*driver, {3, 1, 0});
    // Two BARs, then two irqs. Items are numbered apart from BARs, so item 1 reports BAR 2 through
    // IoBar().
    ASSERT_EQ(items.itemCount, 4u);
    EXPECT_EQ(items.items[0].address, 0x3800000000ull);
    EXPECT_EQ(items.items[0].memoryBar, 0u);
    EXPECT_EQ(items.items[1].IoBar(), 2u);
    EXPECT_EQ(items.items[2].InterruptNumber(), 18u);
    EXPECT_EQ(items.items[3].InterruptNumber(), 19u);
}

// Lines end as in the settings files: CR LF, LF or a lone CR (an old editor's file).
TEST(SimulatedBus, EveryLineEndReadsTheSameBus) {
    // Replaces every LF with `ending`. The mixed text starts CR-only, then turns one line end into
    // CR LF and another into LF.
    const auto withEnds = [](const std::string& ending) {
        std::string text;
        for (const char c : std::string(kTwoCards)) text += c == '\n' ? ending : std::string(1, c);
        return text;
    };
    std::string mixed = withEnds("\r");
    mixed.replace(mixed.find("\r[03:01.0]"), 1, "\r\n");
    mixed.replace(mixed.find("\rirq = 18"), 1, "\n");
    for (const std::string& text : {withEnds("\n"), withEnds("\r\n"), withEnds("\r"), mixed}) {
        TempFolder folder;
        CapturedLog log;
        auto driver = OpenSimulated(folder, text, log);
        ASSERT_TRUE(driver) << testing::PrintToString(text);
        windriver::WinDriverVersionRequest version{};
        driver->Control(windriver::kWinDriverCodeVersion, &version, sizeof version);
        EXPECT_EQ(version.version, 1203u);
        const auto found = Scan(*driver);
        ASSERT_EQ(found.size(), 3u) << testing::PrintToString(text);
        EXPECT_EQ(CardInfo(*driver, {3, 1, 0}).itemCount, 4u);
    }
}

TEST(SimulatedBus, RangesBeyondTheSixBarsAreListedAfterThem) {
    std::string description = "[02:00.0]\nid = 1234:0009\n";
    // BAR n starts at (n+1)0000000 hex; n = 0 gives 0x10000000, and each is 0x1000 long.
    for (int n = 0; n < 6; ++n)
        description += "bar" + std::to_string(n) + " = mem32 " + std::to_string(n + 1) + "0000000 1000\n";
    description += "mem = 4000000000 1000\nmem = 4000001000 1000\nmem = 4000002000 1000\nirq = 5\n";
    TempFolder folder;
    CapturedLog log;
    auto driver = OpenSimulated(folder, description, log);
    ASSERT_TRUE(driver) << (log.lines.empty() ? "" : log.lines.back().first);
    const windriver::WinDriverResourceList items = CardInfo(*driver, {2, 0, 0});
    // Six BARs, three extra ranges numbered on as memory BARs 6 to 8, then the irq, for 10 items.
    ASSERT_EQ(items.itemCount, 10u);
    EXPECT_EQ(items.items[8].type, windriver::kWinDriverItemMemory);
    EXPECT_EQ(items.items[8].address, 0x4000002000ull);
    EXPECT_EQ(items.items[8].memoryBar, 8u);
    EXPECT_EQ(items.items[9].type, windriver::kWinDriverItemInterrupt);

    // 10 items plus 15 irqs is 25, above the 20-item limit. The same log is reused, and Find
    // searches all of its lines.
    for (int i = 0; i < 15; ++i) description += "irq = 7\n";
    TempFolder other;
    EXPECT_FALSE(OpenSimulated(other, description, log));
    EXPECT_TRUE(log.Find("more than 20 resource items"));
}

TEST(SimulatedBus, RegistrationRules) {
    TempFolder folder;
    CapturedLog log;
    auto driver = OpenSimulated(folder, kTwoCards, log);
    ASSERT_TRUE(driver);

    windriver::WinDriverCardRegistration plx{};
    plx.card = CardInfo(*driver, {3, 0, 0});
    // The card marked `register = grant` gets a nonzero handle and stays locked while registered.
    ASSERT_EQ(Register(*driver, plx), 0u);
    EXPECT_NE(plx.cardHandle, 0u);
    windriver::WinDriverCardRegistration again{};
    again.card = plx.card;
    EXPECT_EQ(Register(*driver, again), windriver::kWinDriverStatusResourceOverlap) << "a registered card is locked";
    EXPECT_EQ(again.cardHandle, 0u);
    EXPECT_EQ(Unregister(*driver, plx), 0u);
    // The second unregister fails because the handle is no longer valid.
    EXPECT_EQ(Unregister(*driver, plx), windriver::kWinDriverStatusInvalidHandle);
    EXPECT_EQ(Register(*driver, again), 0u) << "unregistering frees the card";

    windriver::WinDriverCardRegistration nolock{};
    nolock.card = CardInfo(*driver, {3, 1, 0});
    // With nolock, registration succeeds but hands back handle 0.
    EXPECT_EQ(Register(*driver, nolock), 0u);
    EXPECT_EQ(nolock.cardHandle, 0u);

    windriver::WinDriverCardRegistration nic{};
    nic.card = CardInfo(*driver, {0, 3, 0});
    ASSERT_EQ(Register(*driver, nic), 0u);
    // Item 2 is the first irq, after bar0 and bar1.
    EXPECT_NE(nic.card.items[2].InterruptHandle(), 0u) << "registering hands out the interrupt handle";

    TempFolder other;
    auto refusing =
        OpenSimulated(other, "[01:00.0]\nid = 1234:5678\nbar0 = io d000 8\nregister = refuse 2000000e\n", log);
    ASSERT_TRUE(refusing);
    windriver::WinDriverCardRegistration r{};
    r.card = CardInfo(*refusing, {1, 0, 0});
    EXPECT_EQ(Register(*refusing, r), windriver::kWinDriverStatusResourceOverlap);
}

TEST(SimulatedBus, TransfersReachOnlyThePlxWindowAndOnlyItsControlByteIsWritable) {
    TempFolder folder;
    CapturedLog log;
    WriteLog writeLog;
    auto driver = OpenSimulated(folder, kTwoCards, log, &writeLog);
    ASSERT_TRUE(driver);

    std::uint32_t id = 0;
    // 0xE070 is I/O base 0xE000 plus window offset 0x70; the dword reads back as B5 10 56 90.
    EXPECT_EQ(Transfer(*driver, windriver::kWinDriverReadIoDword, 0xE070, &id, 4), 0u);
    EXPECT_EQ(id, 0x905610B5u);
    std::uint8_t chip = 0;
    EXPECT_EQ(Transfer(*driver, windriver::kWinDriverReadMemByte, 0xFEBFE072, &chip, 1), 0u)
        << "BAR 0 shows the same window";
    EXPECT_EQ(chip, 0x56);
    EXPECT_EQ(Transfer(*driver, windriver::kWinDriverReadMemByte, 0x3800000072ull, &chip, 1), 0u)
        << "9080 window on BAR 0";
    EXPECT_EQ(chip, 0x80);
    // 0xE172 would be offset 0x72 of 03:01.0's bar2, but only BAR 0 holds that card's window.
    EXPECT_EQ(Transfer(*driver, windriver::kWinDriverReadIoByte, 0xE172, &chip, 1),
              windriver::kWinDriverStatusInsufficientResources)
        << "its BAR 2 is not the register window";

    std::uint8_t value = 0x02;
    // 0xE06F is the control byte, the only writable offset of the window.
    EXPECT_EQ(Transfer(*driver, windriver::kWinDriverWriteIoByte, 0xE06F, &value, 1), 0u);
    EXPECT_NE(Transfer(*driver, windriver::kWinDriverWriteIoByte, 0xE06C, &value, 1), 0u)
        << "other registers are read only";
    EXPECT_NE(Transfer(*driver, windriver::kWinDriverWriteIoByte, 0xC000, &value, 1), 0u)
        << "a non-PLX card is not emulated";
    EXPECT_NE(Transfer(*driver, windriver::kWinDriverReadIoByte, 0x9000, &value, 1), 0u) << "nobody decodes this port";
    std::uint8_t two[2];
    // A word at 0xE0FF would also touch 0xE100, past the 0x100-byte window.
    EXPECT_NE(Transfer(*driver, windriver::kWinDriverReadIoWord, 0xE0FF, two, 2), 0u) << "past the end of the window";
    EXPECT_NE(Transfer(*driver, windriver::kWinDriverReadIoWord, 0xE000, two, 1), 0u) << "byte count below the unit";

    const auto& writes = writeLog.counts;
    // Attempts are counted, not successes: the accepted 0x6F write and the refused 0x6C write. The
    // write to 0xC000 and the reads leave no entry.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes.at(pcidrv::WriteKey{3, 0, 0, 1, 0x6F}), 1u);
    EXPECT_EQ(writes.at(pcidrv::WriteKey{3, 0, 0, 1, 0x6C}), 1u) << "refused writes are counted too";
}

TEST(SimulatedBus, AcceptsAnLspciDumpAsDeviceData) {
    // A normal user's dump: 64 bytes per device, so the device shows no more than that.
    std::string description = "[lspci]\n" + ReadFile(SUITE_FIXTURES_DIR "/pci-vm/lspci-n-xxx.nonroot.txt") +
                              "\n[00:01.0]\nbar0 = mem64 4000000000 80000\n";
    TempFolder folder;
    CapturedLog log;
    auto driver = OpenSimulated(folder, description, log);
    ASSERT_TRUE(driver) << (log.lines.empty() ? "" : log.lines.back().first);
    const auto found = Scan(*driver);
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(found[1].vendorId, 0x1AF4u);
    EXPECT_EQ(found[1].deviceId, 0x1045u);
    std::uint8_t bytes[4];
    ASSERT_EQ(ReadConfig(*driver, {0, 1, 0}, 0x10, 4, bytes), 0u);
    // Offset 0x10 comes from the dump, not from the generated mem64 BAR.
    EXPECT_EQ(Dword(bytes), 0x00000004u) << "dumped bytes win over generated ones";
    // A non-root dump holds 64 bytes, so offset 64 cannot be read.
    EXPECT_EQ(ReadConfig(*driver, {0, 1, 0}, 64, 4, bytes), windriver::kWinDriverStatusError);
    EXPECT_EQ(CardInfo(*driver, {0, 1, 0}).itemCount, 1u);
    // 00:02.0 has no section of its own, so it gets no BAR items.
    EXPECT_EQ(CardInfo(*driver, {0, 2, 0}).itemCount, 0u) << "a dump carries no BAR sizes";
}

// Dumped bytes over generated ones, config lines over both; how far a device can be read
// follows the last byte given.
TEST(SimulatedBus, ConfigurationBytesAreLayeredAndBoundByTheLastOneGiven) {
    // Four 16-byte rows (0x00 to 0x30), each with byte 4 set to its row number. Offset 0x10
    // therefore reads 86 80 0e 10, and offset 0x34 reads 03 00 00 00.
    std::string dump = "[lspci]\n00:02.0 0200: 8086:100e\n";
    for (int row = 0; row < 4; ++row) {
        char line[80];
        std::snprintf(line, sizeof line, "%02x:\t86 80 0e 10 %02x 00 00 00 00 00 00 00 00 00 00 00\n", row * 16, row);
        dump += line;
    }
    // The description still opens with this line; offset 0x100 is simply never served.
    dump += "100: 11 22 33 44\n";  // extended space (lspci -xxxx): beyond what the driver serves
    const std::string description = dump + "[00:02.0]\nbar0 = io c000 40\nconfig = 80: aa bb\n";
    TempFolder folder;
    CapturedLog log;
    auto driver = OpenSimulated(folder, description, log);
    ASSERT_TRUE(driver) << (log.lines.empty() ? "" : log.lines.back().first);
    std::uint8_t bytes[4] = {};
    ASSERT_EQ(ReadConfig(*driver, {0, 2, 0}, 0x10, 4, bytes), 0u);
    EXPECT_EQ(Dword(bytes), 0x100E8086u) << "the dump wins over the generated I/O BAR";
    ASSERT_EQ(ReadConfig(*driver, {0, 2, 0}, 0x34, 4, bytes), 0u);
    EXPECT_EQ(Dword(bytes), 3u) << "row 3 as dumped";
    // 0x40 lies between the dump's end and the config line at 0x80, and stays readable because the
    // limit follows the last given byte, 0x81.
    ASSERT_EQ(ReadConfig(*driver, {0, 2, 0}, 0x40, 4, bytes), 0u) << "the config line extends the readable bytes";
    EXPECT_EQ(Dword(bytes), 0u) << "generated bytes between the dump and the config line";
    std::uint8_t two[2] = {};
    ASSERT_EQ(ReadConfig(*driver, {0, 2, 0}, 0x80, 2, two), 0u);
    EXPECT_EQ(two[0] | two[1] << 8, 0xBBAA);
    // Two bytes at 0x81 would need 0x82, one past the last byte given.
    EXPECT_EQ(ReadConfig(*driver, {0, 2, 0}, 0x81, 2, two), windriver::kWinDriverStatusError)
        << "nothing given past 0x81";

    // A line of more than 16 bytes is no dump line, and nothing of it is taken.
    TempFolder other;
    CapturedLog refused;
    // A line of only spaces after "00:" and a line of 17 bytes are both refused. Both share the
    // `refused` log, and each error names the dump's third line.
    EXPECT_FALSE(
        OpenSimulated(other, "[lspci]\n00:02.0 0200: 8086:100e\n00:" + std::string(17 * 3, ' ') + "\n", refused));
    std::string seventeen = "[lspci]\n00:02.0 0200: 8086:100e\n00:";
    for (int i = 0; i < 17; ++i) seventeen += " 86";
    EXPECT_FALSE(OpenSimulated(other, seventeen + "\n", refused));
    ASSERT_TRUE(refused.Find("line 3: not an lspci -xxx line"));
}

TEST(SimulatedBus, ShippedExamplesOpen) {
    struct Example {
        const char* file;
        std::size_t devices;
        int plxCards;
    };
    // Counts devices and the PLX cards among them: vendor 0x10B5 with device 0x9056 or 0x9080.
    for (const Example& e : {Example{"SimulatedPciBus.txt", 5, 2}, Example{"FailureCases.txt", 8, 2}}) {
        TempFolder folder;
        CapturedLog log;
        auto driver =
            OpenSimulated(folder, ReadFile(std::string(SUITE_FIXTURES_DIR "/../pci-driver/examples/") + e.file), log);
        ASSERT_TRUE(driver) << e.file << ": " << (log.lines.empty() ? "" : log.lines.back().first);
        const auto found = Scan(*driver);
        EXPECT_EQ(found.size(), e.devices) << e.file;
        int plx = 0;
        for (const ScanEntry& d : found) plx += d.vendorId == 0x10B5 && (d.deviceId == 0x9056 || d.deviceId == 0x9080);
        EXPECT_EQ(plx, e.plxCards) << e.file;
    }
}

TEST(SimulatedBus, MalformedDescriptionsAreReportedWithTheirLineAndNotOpened) {
    struct Case {
        std::string description;
        const char* reason;
    };
    const Case cases[] = {
        {"id = 1234:5678\n", "line 1: key outside a section"},
        {"[00:01.0]\nid = 1234:5678\nspeed = 3\n", "line 3: unknown key 'speed'"},
        // A lone CR ends a line too: the line numbers count it.
        {"[00:01.0]\rid = 1234:5678\r\n\rspeed = 3\r", "line 4: unknown key 'speed'"},
        {"[00:01.0]\nid = 12345678\n", "line 2: id must be VVVV:DDDD"},
        {"[00:01.0]\nid = 1234:zz\n", "line 2: bad id"},
        {"[00:01.0]\nid = 1:2\nbar0 = mem32 1000 300\n", "line 3: bar size must be a power of two"},
        {"[00:01.0]\nid = 1:2\nbar5 = mem64 100000 1000\n", "line 3: a 64-bit bar needs the next slot"},
        {"[00:01.0]\nid = 1:2\nbar0 = mem64 100000 1000\nbar1 = io 100 8\n", "line 4: bar0 is 64-bit"},
        {"[00:01.0]\nid = 1:2\nbar0 = io 100 8\n[00:02.0]\nid = 1:3\nbar0 = io 100 8\n", "line 6: a bar overlaps"},
        {"[00:01.0]\nid = 1:2\nmem = 200000 1000\nio = 100 8\nmem = 200800 100\n", "line 5: a bar overlaps"},
        {"[00:01.0]\nid = 1:2\n" +
             [] {
                 std::string irqs;
                 for (int i = 0; i < 21; ++i) irqs += "irq = 5\n";
                 return irqs;
             }(),
         "line 23: more than 20 resource items"},
        // Refusals name the offending key's line, not the device's section line.
        {"[00:01.0]\nid = 1:2\neeprom = 93C46\n", "line 3: eeprom and chip-id keys need plx"},
        // A byte-order mark is not part of the first line.
        {"\xEF\xBB\xBF[00:01.0]\nid = 1:2\nspeed = 3\n", "line 3: unknown key 'speed'"},
        // Control bytes of a refused value are escaped, never logged raw.
        {"[00:01.0]\nid = 1:2\nclass = 0" + std::string(1, '\0') + "\x1b\n", "line 3: bad class '0\\x00\\x1b'"},
        {"[00:01.0]\nid = 1:2\n[00:01.0]\nid = 1:2\n", "line 3: device 00:01.0 described twice"},
        {"[00:01.0]\n", "line 1: no id"},
        {"[00:01.0]\nplx = 9080\neeprom-words =\n", "line 3: no value for 'eeprom-words'"},
        {std::string("[00:01.0]\nplx = 9080\n") +
             [] {
                 std::string words;
                 for (int i = 0; i < 65; ++i) words += "eeprom-words = 1234\n";
                 return words;
             }(),
         "line 67: more eeprom-words than the part holds"},
        {"[0001:00:01.0]\nid = 1:2\n", "line 1: only PCI domain 0000"},
        {"[bus]\n", "line 1: unknown section [bus]"},
        {"[lspci]\n00: 86 80\n", "line 2: lspci dump data before a device line"},
        {"[lspci]\n00:01.0 0200: 8086:100e\n00: 86 80 zz\n", "line 3: not an lspci -xxx line"},
        {"[00:01.0]\nid = 1:2\nregister = maybe\n", "register must be grant, nolock or refuse"},
        // A bridge's header has room for two BARs only.
        {"[00:01.0]\nid = 1:2\nconfig = 0c: 00 00 01\nbar0 = io 100 8\nbar3 = mem32 200000 1000\n",
         "line 5: bar3 on a bridge: a type-1 header has only bar0 and bar1"},
        {"[driver]\nversion = abc\n", "line 2: bad version"},
    };
    // Every case must fail to open and log one "is malformed" line. That line carries the reason,
    // holds no raw ESC or NUL, says "driver not loaded", and has code 255.
    for (const Case& c : cases) {
        TempFolder folder;
        CapturedLog log;
        EXPECT_FALSE(OpenSimulated(folder, c.description, log)) << c.description;
        const auto* line = log.Find("is malformed");
        ASSERT_TRUE(line) << c.description;
        EXPECT_NE(line->first.find(c.reason), std::string::npos) << line->first;
        // The length 2 keeps the NUL in the search set; built from the literal alone, the string
        // would stop at the NUL.
        EXPECT_EQ(line->first.find_first_of(std::string("\x1b\0", 2)), std::string::npos);
        EXPECT_NE(line->first.find("driver not loaded"), std::string::npos);
        EXPECT_EQ(line->second, 255);
    }

    // A broken description never falls back to the real bus behind the operator's back.
    TempFolder folder;
    // sysfsRoot points at a working fixture, so a fallback to it would open; the open must still
    // fail.
    testsupport::WriteFile(folder / pcidrv::kSimulatedBusFileName, "[nonsense");
    CapturedLog log;
    pcidrv::DriverSetup setup;
    setup.startupFolder = folder.Path();
    setup.sysfsRoot = SUITE_FIXTURES_DIR "/pci-synthetic/devices";
    setup.log = log.Sink();
    EXPECT_FALSE(pcidrv::OpenPciDriver(setup));
}

// Whatever stands at the description's name is a deliberate choice of the simulated bus:
// when it is no file, the driver says why and does not open (nor turn to the real bus).
TEST(SimulatedBus, DescriptionThatIsNoFileIsRefusedWithItsReason) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, "is a folder"},
        {"fifo", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "is a FIFO"},
        {"dangling link", [](const std::filesystem::path& p) { std::filesystem::create_symlink("gone.txt", p); },
         "is a link to nothing"},
        {"no device",
         [](const std::filesystem::path& p) { WriteFile(p, "; a comment only\n[driver]\nversion = 1430\n"); },
         "describes no device"},
        {"empty file", [](const std::filesystem::path& p) { WriteFile(p, ""); }, "describes no device"},
        {"over the size limit",
         [](const std::filesystem::path& p) {
             // A valid start plus kSimulatedBusDescriptionLimit filler bytes puts the file over
             // the limit.
             WriteFile(p, "[00:01.0]\nid = 1:2\n" + std::string(pcidrv::kSimulatedBusDescriptionLimit, ';'));
         },
         "is larger than 16 MB"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        // Builds the folder, FIFO, link or file right where the driver looks for its description.
        c.make(folder / pcidrv::kSimulatedBusFileName);
        CapturedLog log;
        pcidrv::DriverSetup setup;
        setup.startupFolder = folder.Path();
        setup.sysfsRoot = SUITE_FIXTURES_DIR "/pci-synthetic/devices";
        setup.log = log.Sink();
        EXPECT_FALSE(pcidrv::OpenPciDriver(setup)) << c.what;
        const auto* line = log.Find(c.reason);
        ASSERT_TRUE(line) << c.what;
        EXPECT_NE(line->first.find("driver not loaded"), std::string::npos);
        EXPECT_EQ(line->second, 255);
    }
}

TEST(SimulatedBus, MoreThanTheScanRecordHoldsIsCutAndLogged) {
    std::string description;
    for (int i = 0; i < 260; ++i) {
        char section[64];
        // Bus i/32 and slot i%32 with a distinct device id; i = 259 gives [08:03.0] with id
        // 1234:0103.
        std::snprintf(section, sizeof section, "[%02x:%02x.%d]\nid = 1234:%04x\n", i / 32, i % 32, 0, i);
        description += section;
    }
    TempFolder folder;
    CapturedLog log;
    auto driver = OpenSimulated(folder, description, log);
    ASSERT_TRUE(driver);
    const auto found = Scan(*driver);
    // 260 described, 256 listed, so the log must report 4 dropped.
    EXPECT_EQ(found.size(), 256u);
    ASSERT_TRUE(log.Find("4 devices beyond the first 256 not listed"));
}
