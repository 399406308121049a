// The sniff against a scripted driver device: limits, refusals and the card checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "Eeprom93Cx6.h"
#include "FakeBusDevice.h"
#include "PciDriver.h"
#include "PlxRegisterWindow.h"
#include "QelWinSpeakerUnit.h"
#include "SnifferUnit.h"
#include "testsupport/Files.h"

namespace fs = std::filesystem;

namespace {

WinDriverResourceItem Mem(uint64_t address, uint64_t length, uint32_t bar) {
    WinDriverResourceItem it{};
    it.type = WinDriverItemMemory;
    it.address = address;
    it.length = length;
    it.transferAddress = address;
    it.memoryBar = bar;
    return it;
}
WinDriverResourceItem Io(uint64_t port, uint32_t length, uint32_t bar) {
    WinDriverResourceItem it{};
    it.type = WinDriverItemIo;
    it.SetIo(port, length, bar);
    return it;
}
WinDriverResourceItem Irq(uint32_t number) {
    WinDriverResourceItem it{};
    it.type = WinDriverItemInterrupt;
    it.address = number;
    return it;
}

WinDriverResourceList List(std::initializer_list<WinDriverResourceItem> items) {
    WinDriverResourceList l{};
    for (const auto& it : items) l.items[l.itemCount++] = it;
    return l;
}

TEST(WalkResources, StopsAtEighthRangeAndCountsInterrupts) {
    struct Case {
        const char* what;
        WinDriverResourceList list;
        int mem, io, irq;
        uint32_t irqNumber;
    };
    WinDriverResourceList nine{};
    for (uint32_t i = 0; i < 9; ++i) nine.items[nine.itemCount++] = Mem(0x1000u * (i + 1), 0x100, i);
    nine.items[nine.itemCount++] = Irq(11);  // after the eighth range: never reached
    WinDriverResourceList nineIo{};
    nineIo.items[nineIo.itemCount++] = Irq(5);
    for (uint32_t i = 0; i < 9; ++i) nineIo.items[nineIo.itemCount++] = Io(0xD000 + 8 * i, 8, i % 6);
    WinDriverResourceList overfull = List({Irq(3)});
    overfull.itemCount = 5000;  // a count the list cannot hold: only its 20 items are read

    const Case cases[] = {
        {"nine memory ranges", nine, 8, 0, 0, 0},
        {"nine I/O ranges", nineIo, 0, 8, 1, 5},
        {"two interrupts", List({Irq(10), Mem(0xFE000000, 0x1000, 0), Irq(17)}), 1, 0, 2, 17},
        {"no resources", List({}), 0, 0, 0, 0},
        {"unknown item type skipped", List({WinDriverResourceItem{9, 0, 0, 0, 0, 0, 0, {}}, Io(0xE000, 256, 1)}), 0, 1, 0, 0},
        {"item count past the list", overfull, 0, 0, 1, 3},
    };
    for (const Case& c : cases) {
        PciDeviceRecord r;
        WalkResources(c.list, r);
        EXPECT_EQ(r.memCount, c.mem) << c.what;
        EXPECT_EQ(r.ioCount, c.io) << c.what;
        EXPECT_EQ(r.intCount, c.irq) << c.what;
        EXPECT_EQ(r.interruptNumber, c.irqNumber) << c.what;
    }

    PciDeviceRecord r;
    WalkResources(nine, r);
    EXPECT_EQ(r.memPhysicalAddress[7], 0x8000u);
    EXPECT_EQ(r.memBar[7], 7u);
    WalkResources(List({Io(0xE000, 256, 1)}), r);
    EXPECT_EQ(r.ioAddress[0], 0xE000u);
    EXPECT_EQ(r.ioLength[0], 256u);
    EXPECT_EQ(r.ioBar[0], 1u);
}

// Forwards to a fake the test keeps, since the layer owns what its factory makes.
class Proxy : public WinDriverDevice {
public:
    explicit Proxy(FakeBusDevice& f) : f_(f) {}
    std::uint32_t Control(std::uint32_t c, void* r, std::uint32_t s) override { return f_.Control(c, r, s); }

private:
    FakeBusDevice& f_;
};

class SnifferTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = temp.Path();
        StartupDirectory = dir.string();
        TheErrorLog = std::make_unique<qelerrorlog>((dir / "test.Log").string().c_str(),
                                                    [this](const std::string& line) { lines.push_back(line); });
        SetWinDriverDeviceFactory([this]() -> std::unique_ptr<WinDriverDevice> {
            if (!driverPresent) return nullptr;
            return std::make_unique<Proxy>(fake);
        });
        table = std::make_unique<PciDeviceTable>();
    }
    void TearDown() override {
        CloseWinDriverDevice(WinDriverHandle, 1);
        SetWinDriverDeviceFactory(nullptr);
        TheErrorLog->CloseFile();
        TheErrorLog.reset();
    }
    bool Logged(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    FakeCard& Add(uint32_t vendor, uint32_t device, uint32_t bus, uint32_t slot) {
        FakeCard c;
        c.id = {vendor, device};
        c.location = {bus, slot, 0};
        c.config[0] = (device << 16) | vendor;
        c.config[11] = 0xBEEF1234;
        fake.cards.push_back(c);
        return fake.cards.back();
    }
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
    for (uint32_t i = 0; i < 300; ++i) Add(0x8086, 0x1000 + i, i / 32, i % 32);
    fake.reportedCount = 1000;
    GetPciCardInfo(PciTableCapacity, *table);
    EXPECT_EQ(table->count, 100);
    EXPECT_EQ(table->scanCount, 256);  // the scan record lists no more
    ASSERT_EQ(table->leftOut.size(), 156u);
    EXPECT_EQ(table->leftOut.front().deviceId, 0x1000u + 100);
    EXPECT_EQ(table->leftOut.back().deviceId, 0x1000u + 255);
    EXPECT_EQ(table->records[99].deviceId, 0x1000u + 99);
    EXPECT_EQ(table->records[99].index, 99);
    EXPECT_TRUE(Logged("PCI scan reported 1000 devices"));
    EXPECT_NE(FormatSniffReport(*table).find("left out"), std::string::npos);
}

TEST_F(SnifferTest, PlxCardChecksAndEepromStates) {
    AddPlx(0x9056, 0);                                            // usable, transfers answered
    AddPlx(0x9080, 1).transferStatus = WinDriverStatusInsufficientResources;  // a card we do not own
    AddPlx(0x9080, 2).registerStatus = WinDriverStatusInsufficientResources;  // registration refused
    AddPlx(0x9056, 3).cardHandle = 0;                             // not locked
    FakeCard& other = Add(0x10B5, 0x9054, 4, 0);                  // PLX, but not a bridge we read
    other.items = {Io(0xD000, 8, 0)};
    GetPciCardInfo(PciTableCapacity, *table);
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
        EXPECT_EQ(r[d].configReadMask, ~uint64_t{0}) << d;
    }
    EXPECT_EQ(r[0].memCount, 1);
    EXPECT_EQ(r[0].ioCount, 1);
    EXPECT_EQ(r[0].intCount, 1);
    EXPECT_EQ(r[0].interruptNumber, 17u);
    EXPECT_EQ(fake.writesOutsideControlByte, 0);

    const std::string report = FormatSniffReport(*table);
    EXPECT_NE(report.find("EEPROM not read: device not owned"), std::string::npos);
    EXPECT_NE(report.find("EEPROM not read: address space 1"), std::string::npos);
}

TEST_F(SnifferTest, RefusedConfigurationReadsAreMarkedNotZeroed) {
    FakeCard& c = Add(0x1AF4, 0x1041, 0, 5);
    c.readableDwords = 16;
    c.config[16] = 0x12345678;  // exists, but this user may not read it
    GetPciCardInfo(PciTableCapacity, *table);
    ASSERT_EQ(table->count, 1);
    EXPECT_EQ(table->records[0].configReadMask, 0xFFFFu);
    EXPECT_EQ(table->records[0].config[0], 0x10411AF4u);
    EXPECT_EQ(FormatSniffReport(*table).find("12345678"), std::string::npos);
    EXPECT_TRUE(Logged("could be read only in part"));
}

TEST_F(SnifferTest, NoDriverKeepsTheTableAndDriverAppearingLaterIsUsed) {
    Add(0x8086, 0x29C0, 0, 0);
    GetPciCardInfo(PciTableCapacity, *table);
    ASSERT_EQ(table->count, 1);

    CloseWinDriverDevice(WinDriverHandle, 1);
    driverPresent = false;
    Add(0x8086, 0x2918, 0, 31);
    GetPciCardInfo(PciTableCapacity, *table);
    EXPECT_EQ(table->count, 1);  // the previous result stands
    EXPECT_TRUE(Logged("000255"));
    EXPECT_TRUE(Logged("[SnifferUnit:223 GetPciCardInfo()] Could not get a WinDrvr Handle"));

    driverPresent = true;  // the driver was started meanwhile: the next sniff opens it
    GetPciCardInfo(PciTableCapacity, *table);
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
    UseWinDriverBus((dir / "start").string(), tree.string());
    auto table = std::make_unique<PciDeviceTable>();
    GetPciCardInfo(PciTableCapacity, *table);

    ASSERT_EQ(table->count, devices);
    for (int d = 0; d < table->count; ++d) {
        const PciDeviceRecord& r = table->records[static_cast<size_t>(d)];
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
    for (const auto& l : lines) {
        noted = noted || l.find("could be read only in part") != std::string::npos;
        EXPECT_EQ(l.find("Failed Registering Card"), std::string::npos) << l;
    }
    EXPECT_TRUE(noted);
    EXPECT_TRUE(table->liveBus);
    EXPECT_EQ(report.find("This Device Failed"), std::string::npos);
    EXPECT_NE(report.find("  not registered: register access is off on a live bus\r\n"), std::string::npos);

    CloseWinDriverDevice(WinDriverHandle, 1);
    SetWinDriverDeviceFactory(nullptr);
    TheErrorLog->CloseFile();
    TheErrorLog.reset();
}

}  // namespace

namespace {

// The model EEPROM behind the register-access interface a live card's window has, with
// a record of what was done to the control byte.
struct ControlRecord {
    std::optional<std::uint8_t> first, last;  // first value read, last value written
};

class RecordingWindow final : public pcidrv::PlxRegisterAccess {
public:
    RecordingWindow(std::unique_ptr<pcidrv::PlxRegisterWindow> model, ControlRecord* record)
        : model_(std::move(model)), record_(record) {}
    bool ReadByte(std::uint32_t offset, std::uint8_t& value) override {
        const bool ok = model_->ReadByte(offset, value);
        if (record_ && offset == 0x6F && !record_->first) record_->first = value;
        return ok;
    }
    bool WriteByte(std::uint32_t offset, std::uint8_t value) override {
        if (record_ && offset == 0x6F) record_->last = value;
        return model_->WriteByte(offset, value);
    }

private:
    std::unique_ptr<pcidrv::PlxRegisterWindow> model_;
    ControlRecord* record_;
};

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
    const Case cases[] = {
        {"allowed", true, true, false, ""},
        {"not asked for", false, true, false, "EEPROM not read: register access is off on a live bus; EEPROM reading not asked for"},
        {"not root", true, false, false, "EEPROM not read: reading a PLX EEPROM needs root"},
        {"driver holds it", true, true, true, "EEPROM not read: the kernel driver plx_pci holds the device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testsupport::TempFolder temp("sniffer-plx");
        const fs::path dir = temp.Path();
        fs::create_directories(dir / "start");
        fs::copy(fs::path(SUITE_FIXTURES_DIR) / "pci-synthetic" / "devices", dir / "devices", fs::copy_options::recursive);
        if (c.driverHeld) fs::create_directory_symlink("../../../drivers/plx_pci", dir / "devices" / "0000:03:00.0" / "driver");
        StartupDirectory = (dir / "start").string();
        TheErrorLog = std::make_unique<qelerrorlog>((dir / "test.Log").string().c_str(), [](const std::string&) {});

        std::vector<std::string> opened;
        ControlRecord control;  // of the 9056 at 03:00.0
        SetWinDriverDeviceFactory([&]() -> std::unique_ptr<WinDriverDevice> {
            pcidrv::DriverSetup setup;
            setup.startupFolder = (dir / "start").string();
            setup.sysfsRoot = (dir / "devices").string();
            setup.readPlxEeprom = c.optIn;
            setup.privileged = [root = c.root] { return root; };
            setup.openRegisters = [&](const std::string& file, bool memory, std::uint64_t, std::string&) {
                opened.push_back(fs::path(file).parent_path().filename().string() + "/" +
                                 fs::path(file).filename().string() + (memory ? " mem" : " io"));
                std::vector<std::uint16_t> words(128);
                for (int i = 0; i < 128; ++i) words[static_cast<size_t>(i)] = i < 64 ? VectorWord(i) : static_cast<std::uint16_t>(0x4000 | i);
                const bool first = file.find("03:00.0") != std::string::npos;
                return std::unique_ptr<pcidrv::PlxRegisterAccess>(std::make_unique<RecordingWindow>(
                    std::make_unique<pcidrv::PlxRegisterWindow>(
                        first ? 0x56 : 0x80, std::make_unique<pcidrv::Eeprom93Cx6>(words, first ? 8 : 6)),
                    first ? &control : nullptr));
            };
            return pcidrv::OpenPciDriver(setup);
        });
        auto table = std::make_unique<PciDeviceTable>();
        GetPciCardInfo(PciTableCapacity, *table);
        ASSERT_EQ(table->count, 3);
        const PciDeviceRecord& plx = table->records[0];
        const std::string report = FormatSniffReport(*table);
        EXPECT_EQ(report.find("This Device Failed"), std::string::npos);
        EXPECT_NE(report.find("  not registered: register access is off on a live bus\r\n"), std::string::npos)
            << "the non-PLX card 04:00.0 is never registered";
        if (*c.note == '\0') {
            EXPECT_EQ(plx.eepromState, EepromReadState::Read);
            for (int i = 0; i < 64; ++i) EXPECT_EQ(plx.eeprom[static_cast<size_t>(i)], VectorWord(i)) << i;
            EXPECT_EQ(opened, (std::vector<std::string>{"0000:03:00.0/resource1 io", "0000:03:01.0/resource1 io"}));
        } else {
            EXPECT_NE(report.find(c.note), std::string::npos) << report;
            // The 9080 beside it has no driver: only it is opened then.
            EXPECT_EQ(opened, c.driverHeld ? std::vector<std::string>{"0000:03:01.0/resource1 io"}
                                           : std::vector<std::string>{})
                << "no register window of a refused card is opened";
        }
        CloseWinDriverDevice(WinDriverHandle, 1);
        if (*c.note == '\0') {
            ASSERT_TRUE(control.first && control.last);
            EXPECT_EQ(*control.last, *control.first) << "the control register is put back";
        }
        SetWinDriverDeviceFactory(nullptr);
        TheErrorLog->CloseFile();
        TheErrorLog.reset();
    }
}
