// The report against golden files, plus the lines whose wording is easiest to get wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>

#include "inhouse/QelWinSpeakerUnit.h"
#include "slotscan/SniffReport.h"
#include "testsupport/Files.h"

namespace fs = std::filesystem;

namespace {

using slotscan::EepromReadState;
using slotscan::kPciConfigDwords;
using slotscan::kPciEepromWords;
using slotscan::LeftOutText;

// Golden files live under the test source directory given at build time.
const fs::path kGoldenDir = fs::path(SLOTSCAN_APP_TEST_DIR) / "golden";

using testsupport::ReadFile;

// SLOTSCAN_UPDATE_GOLDEN=1 rewrites the files; review the diff before keeping it.
void ExpectGolden(const std::string& name, const std::string& text) {
    const fs::path p = kGoldenDir / (name + ".txt");
    // With the variable set, the file is rewritten before the comparison, so the comparison always
    // passes in that mode. Without it, a missing file stops the test.
    if (std::getenv("SLOTSCAN_UPDATE_GOLDEN")) {
        testsupport::WriteFile(p, text);
    }
    ASSERT_TRUE(fs::exists(p)) << p;
    EXPECT_EQ(text, ReadFile(p)) << "golden " << p;
}

// A record with every configuration register marked read. Dword 0 holds device << 16 | vendor,
// like PCI register 0. Dword i repeats byte i, for example dword 5 is 0x05050505. Dword 11 is
// 0x5678ABCD, matching the subsystem IDs set below.
PciDeviceRecord Plain(int index, uint32_t vendor, uint32_t device) {
    PciDeviceRecord r;
    r.index = index;
    r.vendorId = vendor;
    r.deviceId = device;
    r.configReadMask = ~uint64_t{0};
    r.config[0] = (device << 16) | vendor;
    for (int i = 1; i < kPciConfigDwords; ++i) r.config[i] = 0x01010101u * static_cast<uint32_t>(i);
    r.config[11] = 0x5678ABCDu;
    r.subVendorId = 0xABCD;
    r.subDeviceId = 0x5678;
    return r;
}

// Two memory ranges, the second at BAR 2 above 4 GiB, one I/O range at BAR 1, and interrupt 17.
void AddResources(PciDeviceRecord& r) {
    r.memCount = 2;
    r.memLength = {0x200, 0x100000};
    r.memTransferAddress = {0xFEBFE000, 0x4000000000ull};
    r.memUserAddress = {0x10000, 0};
    r.memPhysicalAddress = {0xFEBFE000, 0x4000000000ull};
    r.memBar = {0, 2};
    r.ioCount = 1;
    r.ioAddress = {0xE000};
    r.ioLength = {0x100};
    r.ioBar = {1};
    r.intCount = 1;
    r.interruptNumber = 17;
}

std::unique_ptr<PciDeviceTable> Table(std::initializer_list<PciDeviceRecord> records) {
    auto t = std::make_unique<PciDeviceTable>();
    // Each record goes in at the current count, which then increments. scanCount equals count, so
    // nothing is left out.
    for (const PciDeviceRecord& r : records) t->records[static_cast<size_t>(t->count++)] = r;
    t->scanCount = t->count;
    return t;
}

std::unique_ptr<PciDeviceTable> ManyDevices(int n) {
    auto t = std::make_unique<PciDeviceTable>();
    for (int i = 0; i < n; ++i) {
        PciDeviceRecord r = Plain(i, 0x8086, 0x1000 + static_cast<uint32_t>(i));
        // Bus is i / 32 and slot is i % 32, so device 40 sits at bus 1, slot 8. Every third device
        // gets the resources.
        r.bus = static_cast<uint32_t>(i / 32);
        r.slot = static_cast<uint32_t>(i % 32);
        if (i % 3 == 0) AddResources(r);
        t->records[static_cast<size_t>(i)] = r;
    }
    t->count = t->scanCount = n;
    return t;
}

TEST(SniffReport, EmptyTableSaysSomethingBroke) {
    PciDeviceTable t;
    // An empty table yields only this sentence, with no header or rules.
    EXPECT_EQ(FormatSniffReport(t), "No PCI Devices to Log.  Assume something broke");
}

TEST(SniffReport, FailureCode5Block) {
    PciDeviceRecord r = Plain(0, 0x10B5, 0x9080);
    AddResources(r);
    r.failureCode = 5;
    r.failureText = "P9080_CardIsUsable->Failed locking device.\n";
    auto t = Table({r});
    const std::string text = FormatSniffReport(*t);
    ExpectGolden("failure-code-5", text);
    EXPECT_NE(text.find("\r\n---------\r\n  This Device Failed:  Failed locking the device..should have been shared "
                        "but not on open   \r\n  P9080_CardIsUsable->Failed locking device.\n\r\n---------\r\n"),
              std::string::npos);
}

TEST(SniffReport, FailureCodeOutsideTableHasNoCodeText) {
    PciDeviceRecord r = Plain(0, 0x1234, 0x5678);
    r.failureCode = 42;
    r.failureText = "odd\n";
    auto t = Table({r});
    // A code outside the known list prints no code text: "Failed:" is followed directly by spaces
    // and the failure text.
    EXPECT_NE(FormatSniffReport(*t).find("  This Device Failed:    odd\n\r\n"), std::string::npos);
}

TEST(SniffReport, NoResourcesBlockThenZeroCounts) {
    auto t = Table({Plain(0, 0x8086, 0x29C0)});
    const std::string text = FormatSniffReport(*t);
    ExpectGolden("no-resources", text);
    EXPECT_NE(text.find("  This Device Has No Resources  \r\n---------\r\n\r\n  Memory, I/O, Interrupt Info\r\n"
                        "   NumMemAddresses 0\r\n   NumIOAddresses 0\r\n   NumInterrupts 0\r\n\r\n  PCI Registers"),
              std::string::npos);
    // With zero counts, no per-interrupt line is printed.
    EXPECT_EQ(text.find("Interrupt     "), std::string::npos);
}

TEST(SniffReport, TwoDevicesWithPlxEepromAndWideAddresses) {
    PciDeviceRecord plx = Plain(0, 0x10B5, 0x9056);
    AddResources(plx);
    plx.hasEeprom = 1;
    plx.eepromState = EepromReadState::Read;
    // The same pattern as the simulated 9056. Word 0 is 0x8055, and word 63 is (0x80 | 0x3F) << 8
    // | (0x3F ^ 0x55) = 0xBF6A.
    for (int i = 0; i < kPciEepromWords; ++i) plx.eeprom[i] = static_cast<uint16_t>(((0x80 | i) << 8) | (i ^ 0x55));
    PciDeviceRecord other = Plain(1, 0x1AF4, 0x1041);
    AddResources(other);
    other.memCount = 1;
    other.memPhysicalAddress[0] = 0xFFFFFFFFFFFFF123ull;  // a double would round this
    other.ioCount = 0;
    other.intCount = 2;
    other.interruptNumber = 43;
    auto t = Table({plx, other});
    const std::string text = FormatSniffReport(*t);
    ExpectGolden("two-devices", text);
    // The header's last rule runs straight into the first device's rule: 72 + 43 dashes.
    EXPECT_NE(text.find("\r\n" + std::string(115, '-') + "\r\nPCI Device # 1 Info"), std::string::npos);
    // The second device starts on a new line after the empty line ending the first.
    EXPECT_NE(text.find("BF6A \r\n\r\n" + std::string(43, '-') + "\r\nPCI Device # 2 Info"), std::string::npos);
    EXPECT_NE(text.find("Mem Physical Address MemIndex(0)  0xFFFFFFFFFFFFF123"), std::string::npos);
    EXPECT_NE(text.find("Mem Bytes            MemIndex(1)  0x00100000"), std::string::npos);
}

TEST(SniffReport, HexFieldsBus1AAndVendor10B5) {
    PciDeviceRecord r = Plain(0, 0x10B5, 0x9080);
    r.bus = 0x1A;
    r.slot = 3;
    r.function = 1;
    r.subVendorId = 0x12345;  // more digits than the field: the first four are kept
    auto t = Table({r});
    const std::string text = FormatSniffReport(*t);
    ExpectGolden("bus-1a", text);
    EXPECT_NE(
        text.find("     Vendor ID : 10B5     Device ID : 9080     SubVendor ID : 1234     SubDevice ID : 5678     \r\n"
                  "     Location     Bus : 001A     Slot : 0003     Function : 0001     \r\n"),
        std::string::npos);
}

TEST(SniffReport, CountsWithoutPadding) {
    // Nine and 99 check that the count and the device numbers are printed without padding.
    for (int n : {9, 99}) {
        auto t = ManyDevices(n);
        const std::string text = FormatSniffReport(*t);
        ExpectGolden("devices-" + std::to_string(n), text);
        EXPECT_NE(text.find("PCI Sniff Results.  Found " + std::to_string(n) + " PCI Devices on the Bus\r\n"),
                  std::string::npos);
        EXPECT_NE(text.find("\r\nPCI Device # " + std::to_string(n) + " Info\r\n"), std::string::npos);
    }
}

TEST(SniffReport, UnreadRegistersAndEepromNeverLookRead) {
    PciDeviceRecord r = Plain(0, 0x10B5, 0x9056);
    r.configReadMask = 0xFFFF;  // 64 bytes, what a normal user gets
    r.hasEeprom = 1;
    r.eepromState = EepromReadState::NoAddressSpace;
    r.failureCode = 9;
    r.failureText = "P9080_CardIsUsable->Failed Card Register.\n";
    auto t = Table({r});
    t->liveBus = true;
    const std::string text = FormatSniffReport(*t);
    ExpectGolden("unread-registers", text);
    EXPECT_NE(text.find("08080808 09090909 0A0A0A0A 5678ABCD 0C0C0C0C 0D0D0D0D 0E0E0E0E 0F0F0F0F \r\n"
                        "???????? ???????? ???????? ???????? ???????? ???????? ???????? ???????? \r\n"),
              std::string::npos);
    // Dword 16 is 0x01010101 * 16 = 0x10101010. With the mask covering only dwords 0 to 15, it
    // must print as question marks and never as its stored value.
    EXPECT_EQ(text.find("10101010"), std::string::npos);
    EXPECT_NE(text.find("  EEPROM not read: "), std::string::npos);
    // An unread EEPROM must not be shown as zero words.
    EXPECT_EQ(text.find("0000 0000 0000"), std::string::npos);

    t->records[0].eepromState = EepromReadState::Refused;
    EXPECT_NE(FormatSniffReport(*t).find("EEPROM not read: device not owned"), std::string::npos);

    // Each note names the real reason, and the root advice belongs to the live bus alone.
    struct Note {
        EepromReadState state;
        int failureCode;
        const char* reason;  // driver's refusal reason
        const char* text;
    };
    const Note notes[] = {
        {EepromReadState::NoAddressSpace, 9, "", "address space 1 of the card is not available (card check failed)"},
        {EepromReadState::NoBar1, 0, "", "no resource of the card matched BAR 1"},
        {EepromReadState::Bar1IsMemory, 0, "", "BAR 1 is a memory space"},
        {EepromReadState::NotRegistered, 0, "reading a PLX EEPROM needs root",
         "EEPROM not read: reading a PLX EEPROM needs root"},
    };
    // The card-check wording appears only when the note's failure code is nonzero, and no note may
    // say that the driver refused.
    for (const Note& n : notes) {
        t->records[0].eepromState = n.state;
        t->records[0].failureCode = n.failureCode;
        t->records[0].notRegisteredReason = n.reason;
        const std::string report = FormatSniffReport(*t);
        EXPECT_NE(report.find(n.text), std::string::npos) << n.text;
        EXPECT_EQ(report.find("card check failed") != std::string::npos, n.failureCode != 0) << n.text;
        EXPECT_EQ(report.find("driver refused"), std::string::npos) << n.text;
    }
    t->liveBus = false;
    EXPECT_EQ(FormatSniffReport(*t).find("normal user"), std::string::npos) << "no root advice on a simulated bus";
}

TEST(SniffReport, LeftOutDevicesAreNamed) {
    auto t = ManyDevices(100);
    // scanCount 102 against 100 held records. Each left-out entry is vendor, device, bus, slot and
    // function, so the second one prints bus 0020 and function 0007.
    t->scanCount = 102;
    t->leftOut = {{0x8086, 0x7000, 0x1F, 0x1E, 0}, {0x10B5, 0x9056, 0x20, 0, 7}};
    const std::string text = LeftOutText(*t);
    EXPECT_NE(text.find("found 102 PCI devices; the table holds 100"), std::string::npos);
    EXPECT_NE(text.find("Vendor ID : 10B5     Device ID : 9056     Bus : 0020     Slot : 0000     Function : 0007"),
              std::string::npos);
    // The left-out text appears unchanged inside the full report.
    EXPECT_NE(FormatSniffReport(*t).find(text), std::string::npos);
}

// Log entries: the header with the count as code, one entry per device (1, 2, 3 ...),
// the footer with the count again; an empty table is one line with code 0.
TEST(SniffReport, LogEntryCodes) {
    const testsupport::TempFolder dir("sniff-log");
    const std::string logPath = (dir / "Slotscan_1430.Log").string();
    struct Case {
        int devices;
        std::vector<std::string> codes;
    };
    // Zero devices give a single entry with code 000000. Three devices give the header with 3, the
    // devices 1, 2 and 3, and the footer with 3.
    const Case cases[] = {{0, {"000000"}}, {3, {"000003", "000001", "000002", "000003", "000003"}}};
    for (const Case& c : cases) {
        // TheErrorLog is global. Each case opens a fresh log and closes and releases it before the
        // file is read back.
        TheErrorLog = std::make_unique<qelerrorlog>(logPath.c_str());
        auto t = ManyDevices(c.devices);
        LogSniffReport(*t);
        TheErrorLog->CloseFile();
        TheErrorLog.reset();
        const std::string log = ReadFile(logPath);
        std::vector<std::string> codes;
        // An entry starts a line with a six-digit code, two spaces and a DDD:HH:MM:SS.micro
        // timestamp; only the code is collected.
        const std::regex entry(R"((^|\n)(\d{6})  \d{3}:\d\d:\d\d:\d\d\.\d{6}  )");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator(); ++it)
            codes.push_back((*it)[2]);
        EXPECT_EQ(codes, c.codes) << c.devices << " devices";
        if (c.devices == 0) {
            EXPECT_NE(log.find("No PCI Devices to Log.  Assume something broke"), std::string::npos);
        }
    }
}

}  // namespace
