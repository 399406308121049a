// The sniff against a scripted driver device: limits, refusals and the card checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "FakeBusDevice.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "pcidrv/Eeprom93Cx6.h"
#include "pcidrv/PciDriver.h"
#include "pcidrv/PlxRegisterWindow.h"
#include "slotscan/SnifferUnit.h"
#include "testsupport/Files.h"
#include "windriver/WinDriverPciBus.h"

namespace fs = std::filesystem;

namespace {

using slotscan::EepromReadState;
using slotscan::FakeBusDevice;
using slotscan::FakeCard;
using slotscan::kPciTableCapacity;
using slotscan::WalkResources;

// Builds a memory range whose transfer address equals its physical address, at the given BAR.
windriver::WinDriverResourceItem Mem(uint64_t address, uint64_t length, uint32_t bar) {
    windriver::WinDriverResourceItem it{};
    it.type = windriver::kWinDriverItemMemory;
    it.address = address;
    it.length = length;
    it.transferAddress = address;
    it.memoryBar = bar;
    return it;
}
// I/O fields are set through SetIo rather than written directly.
windriver::WinDriverResourceItem Io(uint64_t port, uint32_t length, uint32_t bar) {
    windriver::WinDriverResourceItem it{};
    it.type = windriver::kWinDriverItemIo;
    it.SetIo(port, length, bar);
    return it;
}
// An interrupt's number is carried in the address field.
windriver::WinDriverResourceItem Irq(uint32_t number) {
    windriver::WinDriverResourceItem it{};
    it.type = windriver::kWinDriverItemInterrupt;
    it.address = number;
    return it;
}

// Appends each item in order and counts them in itemCount.
windriver::WinDriverResourceList List(std::initializer_list<windriver::WinDriverResourceItem> items) {
    windriver::WinDriverResourceList l{};
    for (const auto& it : items) l.items[l.itemCount++] = it;
    return l;
}

TEST(WalkResources, StopsAtEighthRangeAndCountsInterrupts) {
    struct Case {
        const char* what;
        windriver::WinDriverResourceList list;
        int mem, io, irq;
        uint32_t irqNumber;
    };
    // Nine memory ranges followed by an interrupt: the walk stops after the eighth range, so it
    // finds 8, 0, 0 and no interrupt.
    windriver::WinDriverResourceList nine{};
    for (uint32_t i = 0; i < 9; ++i) nine.items[nine.itemCount++] = Mem(0x1000u * (i + 1), 0x100, i);
    nine.items[nine.itemCount++] = Irq(11);  // after the eighth range: never reached
    windriver::WinDriverResourceList nineIo{};
    nineIo.items[nineIo.itemCount++] = Irq(5);
    // The interrupt comes first and is counted before the ninth I/O range ends the walk: 0, 8, 1
    // with number 5.
    for (uint32_t i = 0; i < 9; ++i) nineIo.items[nineIo.itemCount++] = Io(0xD000 + 8 * i, 8, i % 6);
    windriver::WinDriverResourceList overfull = List({Irq(3)});
    // Only Irq(3) is set; the other zero-filled items fall under no counted type, so the expected
    // result is 0, 0, 1 with number 3.
    overfull.itemCount = 5000;  // a count the list cannot hold: only its 20 items are read

    const Case cases[] = {
        {"nine memory ranges", nine, 8, 0, 0, 0},
        {"nine I/O ranges", nineIo, 0, 8, 1, 5},
        {"two interrupts", List({Irq(10), Mem(0xFE000000, 0x1000, 0), Irq(17)}), 1, 0, 2, 17},
        {"no resources", List({}), 0, 0, 0, 0},
        {"unknown item type skipped",
         List({windriver::WinDriverResourceItem{9, 0, 0, 0, 0, 0, 0, {}}, Io(0xE000, 256, 1)}), 0, 1, 0, 0},
        {"item count past the list", overfull, 0, 0, 1, 3},
    };
    // The "two interrupts" case shows that the number kept is the last interrupt's (17), while the
    // count is 2.
    for (const Case& c : cases) {
        PciDeviceRecord r;
        WalkResources(c.list, r);
        EXPECT_EQ(r.memCount, c.mem) << c.what;
        EXPECT_EQ(r.ioCount, c.io) << c.what;
        EXPECT_EQ(r.intCount, c.irq) << c.what;
        EXPECT_EQ(r.interruptNumber, c.irqNumber) << c.what;
    }

    // The eighth range sits at index 7: address 0x1000 × 8 = 0x8000, BAR 7.
    PciDeviceRecord r;
    WalkResources(nine, r);
    EXPECT_EQ(r.memPhysicalAddress[7], 0x8000u);
    EXPECT_EQ(r.memBar[7], 7u);
    // Reusing `r`, an I/O walk fills the I/O slots from index 0.
    WalkResources(List({Io(0xE000, 256, 1)}), r);
    EXPECT_EQ(r.ioAddress[0], 0xE000u);
    EXPECT_EQ(r.ioLength[0], 256u);
    EXPECT_EQ(r.ioBar[0], 1u);
}

// Forwards to a fake the test keeps, since the layer owns what its factory makes.
class Proxy : public windriver::WinDriverDevice {
public:
    // Holds a reference only; the fixture's `fake` outlives every proxy that the factory creates.
    explicit Proxy(FakeBusDevice& f) : f_(f) {}
    std::uint32_t Control(std::uint32_t c, void* r, std::uint32_t s) override { return f_.Control(c, r, s); }

private:
    FakeBusDevice& f_;
};

// Each test gets a temp startup folder, a log whose lines are captured in `lines`, a factory that
// serves the shared `fake` (or nothing while `driverPresent` is false) and an empty table.
class SnifferTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = temp.Path();
        // Both globals are replaced per test.
        StartupDirectory = dir.string();
        TheErrorLog = std::make_unique<qelerrorlog>((dir / "test.Log").string().c_str(),
                                                    [this](const std::string& line) { lines.push_back(line); });
        // Every open gets a new Proxy over the same fake, so cards added later are seen by the
        // next sniff.
        windriver::SetWinDriverDeviceFactory([this]() -> std::unique_ptr<windriver::WinDriverDevice> {
            if (!driverPresent) return nullptr;
            return std::make_unique<Proxy>(fake);
        });
        table = std::make_unique<PciDeviceTable>();
    }
    void TearDown() override {
        // The global handle is closed while the factory is still installed, and only then is the
        // factory cleared.
        CloseWinDriverDevice(WinDriverHandle, 1);
        windriver::SetWinDriverDeviceFactory(nullptr);
        // The log file is closed before the logger is destroyed.
        TheErrorLog->CloseFile();
        TheErrorLog.reset();
    }
    // Substring match over every captured log line.
    bool Logged(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Dword 0 holds the vendor in its low half and the device in its high half. Dword 11 (offset
    // 0x2C) gives subvendor 0x1234 and subdevice 0xBEEF.
    FakeCard& Add(uint32_t vendor, uint32_t device, uint32_t bus, uint32_t slot) {
        FakeCard c;
        c.id = {vendor, device};
        c.location = {bus, slot, 0};
        c.config[0] = (device << 16) | vendor;
        c.config[11] = 0xBEEF1234;
        fake.cards.push_back(c);
        return fake.cards.back();
    }
    // PLX card on bus 3. BAR1's low bit 1 marks an I/O BAR. For slot 0: memory 0xFEBFE000, I/O
    // 0xE000, interrupt 17.
    FakeCard& AddPlx(uint32_t device, uint32_t slot) {
        FakeCard& c = Add(0x10B5, device, 3, slot);
        c.config[4] = 0xFEBFE000 + slot * 0x1000;  // BAR0 memory
        c.config[5] = 0xE001 + slot * 0x100;       // BAR1 I/O
        c.items = {Mem(0xFEBFE000 + slot * 0x1000, 0x200, 0), Io(0xE000 + slot * 0x100, 0x100, 1), Irq(17 + slot)};
        return c;
    }

    testsupport::TempFolder temp{"sniffer-unit"};
    fs::path dir;
    std::vector<std::string> lines;
    FakeBusDevice fake;
    bool driverPresent = true;
    std::unique_ptr<PciDeviceTable> table;
};

TEST_F(SnifferTest, ScanCountsBeyondTheRecordAndTheTable) {
    // 300 cards on buses 0–9, 32 slots per bus, with device IDs 0x1000 to 0x112B.
    for (uint32_t i = 0; i < 300; ++i) Add(0x8086, 0x1000 + i, i / 32, i % 32);
    // The scan claims 1000 functions, more than the fake holds.
    fake.reportedCount = 1000;
    GetPciCardInfo(kPciTableCapacity, *table);
    // The table stops at 100 records, and the 156 named cards beyond it (up to 256) go into
    // leftOut: IDs 0x1000 + 100 to 0x1000 + 255.
    EXPECT_EQ(table->count, 100);
    EXPECT_EQ(table->scanCount, 1000) << "every function the scan counted";
    ASSERT_EQ(table->leftOut.size(), 156u);
    EXPECT_EQ(table->leftOut.front().deviceId, 0x1000u + 100);
    EXPECT_EQ(table->leftOut.back().deviceId, 0x1000u + 255);
    EXPECT_EQ(table->records[99].deviceId, 0x1000u + 99);
    EXPECT_EQ(table->records[99].index, 99);
    EXPECT_TRUE(Logged("PCI scan reported 1000 devices"));
    const std::string report = FormatSniffReport(*table);
    EXPECT_NE(report.find("The scan found 1000 PCI devices; the table holds 100"), std::string::npos);
    // 1000 counted − 256 named = 744 left unnamed.
    EXPECT_NE(report.find("and 744 more PCI devices, not listed: a scan names at most 256 devices"), std::string::npos);
}

// A bridge's double word 0x2C is part of its prefetchable window: its subsystem IDs come
// from its subsystem capability (0x0D), or are shown as absent.
TEST_F(SnifferTest, BridgeSubsystemIdsComeFromItsCapability) {
    // Header type 1 (dword 3). Dword 11 holds 0x38, which must never be shown as IDs.
    auto bridge = [this](uint32_t slot) -> FakeCard& {
        FakeCard& c = Add(0x8086, 0x7A38, 0, slot);
        c.config[3] = 0x00010000;   // header type 1
        c.config[11] = 0x00000038;  // upper half of the prefetchable limit, no IDs
        return c;
    };
    FakeCard& withCap = bridge(1);
    // Status bit 4 (bit 20 of dword 1) says a capability list exists.
    withCap.config[1] = 0x00100000;   // status: capability list
    withCap.config[13] = 0x50;        // capabilities at 0x50
    // Capability at 0x50: ID 0x10, next pointer 0x60.
    withCap.config[20] = 0x00006010;  // 0x50: PCI Express (0x10), next at 0x60
    // Capability at 0x60: ID 0x0D, the last in the list. The next dword holds subvendor 0x1028 low
    // and subdevice 0x07A1 high.
    withCap.config[24] = 0x0000000D;  // 0x60: subsystem capability, last
    withCap.config[25] = 0x07A11028;
    bridge(2);                     // no capability list
    // Only 16 dwords (64 bytes) are readable, so the list at 0x60 cannot be followed and the IDs
    // are absent.
    FakeCard& unread = bridge(3);  // its capabilities past what a normal user reads
    unread.config[1] = 0x00100000;
    unread.config[13] = 0x60;
    unread.readableDwords = 16;
    // The capability at 0x40 points back to 0x40; the walk must still end, with the IDs absent.
    FakeCard& looping = bridge(4);  // a list that points at itself
    looping.config[1] = 0x00100000;
    looping.config[13] = 0x40;
    looping.config[16] = 0x00004010;
    // A type 0 card takes its IDs from dword 11: 0x1234 and 0xBEEF.
    Add(0x10EC, 0x8168, 2, 0);  // type 0: double word 0x2C as ever
    GetPciCardInfo(kPciTableCapacity, *table);
    ASSERT_EQ(table->count, 5);
    EXPECT_FALSE(table->records[0].subsystemAbsent);
    EXPECT_EQ(table->records[0].subVendorId, 0x1028u);
    EXPECT_EQ(table->records[0].subDeviceId, 0x07A1u);
    for (int k : {1, 2, 3}) EXPECT_TRUE(table->records[static_cast<size_t>(k)].subsystemAbsent) << k;
    EXPECT_EQ(table->records[4].subVendorId, 0x1234u);
    EXPECT_EQ(table->records[4].subDeviceId, 0xBEEFu);
    const std::string report = FormatSniffReport(*table);
    EXPECT_NE(report.find("SubVendor ID : 1028     SubDevice ID : 07A1"), std::string::npos);
    EXPECT_NE(report.find("SubVendor ID : ----     SubDevice ID : ----"), std::string::npos);
    EXPECT_EQ(report.find("SubVendor ID : 0038"), std::string::npos);
}

// Devices of every PCI domain: the driver carries the domain above the bus number's 8 bits.
TEST_F(SnifferTest, EveryDomainIsListedWithItsDomainAndCounted) {
    Add(0x8086, 0x1237, 0x003, 0);
    // 0x102 carries domain 1 above the bus's 8 bits and bus 2 in them.
    Add(0x1234, 0xBEEF, 0x100 | 0x02, 1);
    // (0x10000 << 8) | 1 gives domain 0x10000 and bus 1.
    Add(0x1234, 0xBEF0, (0x10000u << 8) | 0x01, 0);
    GetPciCardInfo(kPciTableCapacity, *table);
    ASSERT_EQ(table->count, 3);
    EXPECT_EQ(table->records[1].domain, 1u);
    EXPECT_EQ(table->records[1].bus, 2u);
    EXPECT_EQ(table->records[2].domain, 0x10000u);
    const std::string report = FormatSniffReport(*table);
    EXPECT_NE(report.find("Found 3 PCI Devices"), std::string::npos);
    // Domain 0 is left out of the location line.
    EXPECT_NE(report.find("Location     Bus : 0003     Slot : 0000"), std::string::npos) << "domain 0000 as ever";
    EXPECT_NE(report.find("Location     Domain : 0001     Bus : 0002     Slot : 0001"), std::string::npos);
    // A domain wider than four hex digits is printed in full.
    EXPECT_NE(report.find("Location     Domain : 10000     Bus : 0001"), std::string::npos) << report;
}

TEST_F(SnifferTest, PlxCardChecksAndEepromStates) {
    // A transfer refusal marks only the EEPROM as refused; a refused registration (9) or a missing
    // lock (5) fails the device.
    AddPlx(0x9056, 0);                                                                    // usable, transfers answered
    AddPlx(0x9080, 1).transferStatus = windriver::kWinDriverStatusInsufficientResources;  // a card we do not own
    AddPlx(0x9080, 2).registerStatus = windriver::kWinDriverStatusInsufficientResources;  // registration refused
    AddPlx(0x9056, 3).cardHandle = 0;                                                     // not locked
    // Vendor 0x10B5 with device 0x9054 is left without an EEPROM read.
    FakeCard& other = Add(0x10B5, 0x9054, 4, 0);  // PLX, but not a bridge we read
    other.items = {Io(0xD000, 8, 0)};
    GetPciCardInfo(kPciTableCapacity, *table);
    ASSERT_EQ(table->count, 5);

    const auto& r = table->records;
    EXPECT_EQ(r[0].failureCode, 0);
    EXPECT_EQ(r[0].eepromState, EepromReadState::Read);
    EXPECT_EQ(r[1].failureCode, 0);
    EXPECT_EQ(r[1].eepromState, EepromReadState::Refused);
    EXPECT_EQ(r[2].failureCode, 9);
    EXPECT_EQ(r[2].failureText, "P9080_CardIsUsable->Failed Card Register.\n");
    EXPECT_EQ(r[2].eepromState, EepromReadState::NoAddressSpace);
    EXPECT_EQ(r[3].failureCode, 5);
    EXPECT_EQ(r[3].failureText, "P9080_CardIsUsable->Failed locking device.\n");
    EXPECT_EQ(r[4].hasEeprom, 0);
    EXPECT_EQ(r[4].eepromState, EepromReadState::NotAttempted);
    for (int d = 0; d < 5; ++d) {
        EXPECT_EQ(r[d].subVendorId, 0x1234u) << d;
        EXPECT_EQ(r[d].subDeviceId, 0xBEEFu) << d;
        // All 64 dwords were read, so every mask bit is set.
        EXPECT_EQ(r[d].configReadMask, ~uint64_t{0}) << d;
    }
    EXPECT_EQ(r[0].memCount, 1);
    EXPECT_EQ(r[0].ioCount, 1);
    EXPECT_EQ(r[0].intCount, 1);
    EXPECT_EQ(r[0].interruptNumber, 17u);
    // Every write the sniff made to these cards touched only the control byte.
    EXPECT_EQ(fake.writesOutsideControlByte, 0);

    const std::string report = FormatSniffReport(*table);
    EXPECT_NE(report.find("EEPROM not read: device not owned"), std::string::npos);
    EXPECT_NE(report.find("EEPROM not read: address space 1"), std::string::npos);
}

TEST_F(SnifferTest, RefusedConfigurationReadsAreMarkedNotZeroed) {
    // Only 16 dwords are readable; the rest must be marked unread, not read as zero.
    FakeCard& c = Add(0x1AF4, 0x1041, 0, 5);
    c.readableDwords = 16;
    c.config[16] = 0x12345678;  // exists, but this user may not read it
    GetPciCardInfo(kPciTableCapacity, *table);
    ASSERT_EQ(table->count, 1);
    // One bit per dword read: 16 bits gives 0xFFFF.
    EXPECT_EQ(table->records[0].configReadMask, 0xFFFFu);
    EXPECT_EQ(table->records[0].config[0], 0x10411AF4u);
    // The value behind the unread dword never reaches the report.
    EXPECT_EQ(FormatSniffReport(*table).find("12345678"), std::string::npos);
    EXPECT_TRUE(Logged("could be read only in part"));
}

TEST_F(SnifferTest, NoDriverKeepsTheTableAndDriverAppearingLaterIsUsed) {
    Add(0x8086, 0x29C0, 0, 0);
    GetPciCardInfo(kPciTableCapacity, *table);
    ASSERT_EQ(table->count, 1);

    // Closing the handle makes the next sniff open the driver through the factory, which now
    // returns none.
    CloseWinDriverDevice(WinDriverHandle, 1);
    driverPresent = false;
    Add(0x8086, 0x2918, 0, 31);
    GetPciCardInfo(kPciTableCapacity, *table);
    // A failed open leaves the previous table in place rather than clearing it.
    EXPECT_EQ(table->count, 1);  // the previous result stands
    EXPECT_TRUE(Logged("000255"));
    EXPECT_TRUE(Logged("[SnifferUnit:223 GetPciCardInfo()] Could not get a WinDrvr Handle"));

    driverPresent = true;  // the driver was started meanwhile: the next sniff opens it
    // The factory serves a device again, and the card added meanwhile is found.
    GetPciCardInfo(kPciTableCapacity, *table);
    EXPECT_EQ(table->count, 2);
}

}  // namespace

namespace {

// The recorded bus as a normal user sees it (64 bytes of configuration space), read
// through the emulated driver's sysfs bus: nothing unread may look read.
TEST(SnifferOnRecordedBus, NormalUserSeesOnlyWhatWasRead) {
    const testsupport::TempFolder temp("sniffer-nonroot");
    const fs::path dir = temp.Path();
    const fs::path tree = dir / "devices";
    fs::create_directories(dir / "start");
    // Each device's config.nonroot (what a normal user reads) replaces its config.
    fs::copy(fs::path(SUITE_FIXTURES_DIR) / "pci-vm" / "sys-bus-pci" / "devices", tree, fs::copy_options::recursive);
    int devices = 0;
    for (const auto& e : fs::directory_iterator(tree)) {
        fs::copy_file(e.path() / "config.nonroot", e.path() / "config", fs::copy_options::overwrite_existing);
        ++devices;
    }
    StartupDirectory = (dir / "start").string();
    std::vector<std::string> lines;
    TheErrorLog = std::make_unique<qelerrorlog>((dir / "test.Log").string().c_str(),
                                                [&](const std::string& line) { lines.push_back(line); });
    // The emulated driver reads this sysfs tree instead of the machine's own.
    windriver::UseWinDriverBus((dir / "start").string(), tree.string());
    auto table = std::make_unique<PciDeviceTable>();
    GetPciCardInfo(kPciTableCapacity, *table);

    ASSERT_EQ(table->count, devices);
    for (int d = 0; d < table->count; ++d) {
        const PciDeviceRecord& r = table->records[static_cast<size_t>(d)];
        // 0xFFFF: only the first 16 dwords were readable.
        EXPECT_EQ(r.configReadMask, 0xFFFFu) << d;
        // A device the kernel owns is never registered, and that is no device failure.
        EXPECT_EQ(r.failureCode, 0) << d;
        EXPECT_EQ(r.notRegisteredReason, "register access is off on a live bus") << d;
        EXPECT_NE(r.config[0], 0u) << d;
    }
    const std::string report = FormatSniffReport(*table);
    // 48 unread double words and the note under them, per device.
    EXPECT_EQ(std::count(report.begin(), report.end(), '?'), (48 + 1) * 8 * devices);
    bool noted = false;
    // No log line may report a registration failure, and at least one must note the partial read.
    for (const auto& l : lines) {
        noted = noted || l.find("could be read only in part") != std::string::npos;
        EXPECT_EQ(l.find("Failed Registering Card"), std::string::npos) << l;
    }
    EXPECT_TRUE(noted);
    EXPECT_TRUE(table->liveBus);
    EXPECT_EQ(report.find("This Device Failed"), std::string::npos);
    EXPECT_NE(report.find("  not registered: register access is off on a live bus\r\n"), std::string::npos);

    // Handle closed before the factory is cleared, then the log closed and dropped.
    CloseWinDriverDevice(WinDriverHandle, 1);
    windriver::SetWinDriverDeviceFactory(nullptr);
    TheErrorLog->CloseFile();
    TheErrorLog.reset();
}

}  // namespace

namespace {

// A distinct word per index: high byte 0x80 | i, low byte i ^ 0x55. For example, i = 1 gives
// 0x8154, so a misplaced word shows up.
std::uint16_t VectorWord(int i) { return static_cast<std::uint16_t>(((0x80 | i) << 8) | (i ^ 0x55)); }

}  // namespace

// The opt-in EEPROM read on the live bus, end to end from the sniff down to the bit-level
// model behind the register-access interface, and every refusal with its reason.
TEST(SnifferOnRecordedBus, PlxEepromOnTheLiveBusIsReadOnlyWhenAllowed) {
    struct Case {
        const char* what;
        bool optIn, root, driverHeld;
        const char* note;  // EEPROM block of the 9056 at 03:00.0; empty: the words are read
    };
    // Only the first case reads the EEPROM; each other case names why it did not.
    const Case cases[] = {
        {"allowed", true, true, false, ""},
        {"not asked for", false, true, false,
         "EEPROM not read: register access is off on a live bus; EEPROM reading not asked for"},
        {"not root", true, false, false, "EEPROM not read: reading a PLX EEPROM needs root"},
        {"driver holds it", true, true, true, "EEPROM not read: the kernel driver plx_pci holds the device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy of the synthetic tree.
        const testsupport::TempFolder temp("sniffer-plx");
        const fs::path dir = temp.Path();
        fs::create_directories(dir / "start");
        fs::copy(fs::path(SUITE_FIXTURES_DIR) / "pci-synthetic" / "devices", dir / "devices",
                 fs::copy_options::recursive);
        // The driver link makes 03:00.0 look held by the kernel driver plx_pci.
        if (c.driverHeld)
            fs::create_directory_symlink("../../../drivers/plx_pci", dir / "devices" / "0000:03:00.0" / "driver");
        StartupDirectory = (dir / "start").string();
        TheErrorLog = std::make_unique<qelerrorlog>((dir / "test.Log").string().c_str(), [](const std::string&) {});

        std::vector<std::string> opened;
        // The 9056 at 03:00.0 shows its reload bit set: writing it back would reload the chip.
        auto control = std::make_shared<pcidrv::PlxControlHistory>();
        auto control80 = std::make_shared<pcidrv::PlxControlHistory>();
        windriver::SetWinDriverDeviceFactory([&]() -> std::unique_ptr<windriver::WinDriverDevice> {
            pcidrv::DriverSetup setup;
            setup.startupFolder = (dir / "start").string();
            setup.sysfsRoot = (dir / "devices").string();
            setup.readPlxEeprom = c.optIn;
            // Root or not is decided per case by this callback alone.
            setup.privileged = [root = c.root] { return root; };
            setup.openRegisters = [&](const std::string& file, bool memory, std::uint64_t, std::uint64_t,
                                      std::string&) {
                // Records "<device>/<resource file> mem|io" for each window opened.
                opened.push_back(fs::path(file).parent_path().filename().string() + "/" +
                                 fs::path(file).filename().string() + (memory ? " mem" : " io"));
                std::vector<std::uint16_t> words(128);
                // Words 0–63 come from VectorWord; words 64 onward are 0x4000 | i, so any read
                // past 64 words would differ.
                for (int i = 0; i < 128; ++i)
                    words[static_cast<size_t>(i)] = i < 64 ? VectorWord(i) : static_cast<std::uint16_t>(0x4000 | i);
                const bool first = file.find("03:00.0") != std::string::npos;
                // 03:00.0 gets the 0x56 model with 8, starting control 0x20 and `control`; the
                // other card gets 0x80, 6, 0x80 and `control80`.
                return std::unique_ptr<pcidrv::PlxRegisterAccess>(std::make_unique<pcidrv::PlxRegisterWindow>(
                    first ? 0x56 : 0x80, std::make_unique<pcidrv::Eeprom93Cx6>(words, first ? 8 : 6),
                    first ? 0x20 : 0x80, first ? control : control80));
            };
            return pcidrv::OpenPciDriver(setup);
        });
        auto table = std::make_unique<PciDeviceTable>();
        GetPciCardInfo(kPciTableCapacity, *table);
        ASSERT_EQ(table->count, 3);
        // Record 0 is the 9056 at 03:00.0.
        const PciDeviceRecord& plx = table->records[0];
        const std::string report = FormatSniffReport(*table);
        EXPECT_EQ(report.find("This Device Failed"), std::string::npos);
        EXPECT_NE(report.find("  not registered: register access is off on a live bus\r\n"), std::string::npos)
            << "the non-PLX card 04:00.0 is never registered";
        if (*c.note == '\0') {
            EXPECT_EQ(plx.eepromState, EepromReadState::Read);
            for (int i = 0; i < 64; ++i) EXPECT_EQ(plx.eeprom[static_cast<size_t>(i)], VectorWord(i)) << i;
            // Both PLX cards are opened through resource1 as I/O, in bus order.
            EXPECT_EQ(opened, (std::vector<std::string>{"0000:03:00.0/resource1 io", "0000:03:01.0/resource1 io"}));
        } else {
            EXPECT_NE(report.find(c.note), std::string::npos) << report;
            // The 9080 beside it has no driver: only it is opened then.
            EXPECT_EQ(opened,
                      c.driverHeld ? std::vector<std::string>{"0000:03:01.0/resource1 io"} : std::vector<std::string>{})
                << "no register window of a refused card is opened";
        }
        // Closed first, so the writes made while closing are in the histories.
        CloseWinDriverDevice(WinDriverHandle, 1);
        EXPECT_EQ(control->faults, std::vector<std::string>{}) << "no reload, no reset";
        EXPECT_EQ(control80->faults, std::vector<std::string>{});
        if (*c.note == '\0') {
            ASSERT_FALSE(control->written.empty());
            // The last control write leaves the byte at 0x00.
            EXPECT_EQ(control->written.back(), 0x00) << "EEPROM lines low at the end, the reload bit not raised again";
            ASSERT_FALSE(control80->written.empty());
            // The 9080's control byte ends as it was found, 0x80.
            EXPECT_EQ(control80->written.back(), 0x80) << "the 9080's local-init status as found";
        } else {
            // A refused 03:00.0 has no control write at all.
            EXPECT_TRUE(control->written.empty());
        }
        // Cleared at the end of each case, so the next case starts without this factory or log.
        windriver::SetWinDriverDeviceFactory(nullptr);
        TheErrorLog->CloseFile();
        TheErrorLog.reset();
    }
}
