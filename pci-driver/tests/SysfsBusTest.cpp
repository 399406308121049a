// The real bus read from recorded sysfs trees, checked against what pciutils printed
// for the same bus.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "DriverTestSupport.h"

using namespace drivertest;
using pcidrv::Location;

namespace {

// Tests that a driver opened on a recorded sysfs tree lists, reads and describes PCI devices as
// the kernel shows them. Each test opens the driver through OpenSysfs and scans the bus before
// calling ReadConfig or CardInfo. It then checks the results against lspci text dumps parsed by
// ParseLspciDump or against known fixture values. The normal-user and domain tests first build
// their own trees in a temporary folder from the fixture trees.
const std::string kVmTree = SUITE_FIXTURES_DIR "/pci-vm/sys-bus-pci/devices";
const std::string kSyntheticTree = SUITE_FIXTURES_DIR "/pci-synthetic/devices";

// One device of an lspci dump: its ids from the header line and its configuration bytes in dump
// order, so byte N of config is config[N] when the dump's rows are consecutive.
struct DumpedDevice {
    std::uint32_t vendorId = 0, deviceId = 0;
    std::vector<std::uint8_t> config;
};

// "BB:SS.F CCCC: VVVV:DDDD ..." then "OO: hh hh ..." lines, as lspci -n -xxx prints them.
std::map<Location, DumpedDevice> ParseLspciDump(const std::string& text) {
    std::map<Location, DumpedDevice> devices;
    DumpedDevice* current = nullptr;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // A header line has ':' at index 2 and '.' at index 5; the function is one digit. For
        // example, "00:1f.3 0c03: 1234:5678" gives Location{0, 0x1f, 3}, vendor 0x1234 and device
        // 0x5678.
        if (line.size() > 8 && line[2] == ':' && line[5] == '.') {
            const Location at{static_cast<std::uint32_t>(std::stoul(line.substr(0, 2), nullptr, 16)),
                              static_cast<std::uint32_t>(std::stoul(line.substr(3, 2), nullptr, 16)),
                              static_cast<std::uint32_t>(line[6] - '0')};
            // operator[] creates the entry or reuses it, so a repeated header appends its bytes to
            // the same config vector.
            current = &devices[at];
            // The first ": " follows the class code, because the location's ':' is never followed
            // by a space; the next 9 characters are "VVVV:DDDD".
            const auto ids = line.substr(line.find(": ") + 2, 9);
            current->vendorId = static_cast<std::uint32_t>(std::stoul(ids.substr(0, 4), nullptr, 16));
            current->deviceId = static_cast<std::uint32_t>(std::stoul(ids.substr(5, 4), nullptr, 16));
        } else if (current && line.size() > 4 && line[2] == ':') {
            std::istringstream bytes(line.substr(3));
            for (std::string b; bytes >> b;)
                current->config.push_back(static_cast<std::uint8_t>(std::stoul(b, nullptr, 16)));
        }
    }
    return devices;
}

// Simulation is not allowed, so only a sysfs tree can back the driver. The log sink feeds driver
// messages into `log` for the Count and Find checks.
std::unique_ptr<pcidrv::EmulatedPciDriver> OpenSysfs(const std::string& root, CapturedLog& log) {
    pcidrv::DriverSetup setup;
    setup.sysfsRoot = root;
    setup.allowSimulated = false;
    setup.log = log.Sink();
    return pcidrv::OpenPciDriver(setup);
}

// A copy of the VM tree with what a normal user reads as `config`.
void CopyAsNormalUser(const std::string& to) {
    namespace fs = std::filesystem;
    // Every device folder is copied except its root-readable config. config.nonroot takes its
    // place under the name config, so the driver reads the shorter file a normal user gets.
    // copy_file throws if a target file already exists.
    for (const auto& device : fs::directory_iterator(kVmTree)) {
        const fs::path target = fs::path(to) / device.path().filename();
        fs::create_directories(target);
        for (const auto& file : fs::directory_iterator(device.path())) {
            const std::string name = file.path().filename().string();
            if (name == "config") continue;
            fs::copy_file(file.path(), target / (name == "config.nonroot" ? "config" : name));
        }
    }
}

}  // namespace

TEST(SysfsBus, VmTreeMatchesTheLspciDumpAsRoot) {
    CapturedLog log;
    auto driver = OpenSysfs(kVmTree, log);
    ASSERT_TRUE(driver);
    EXPECT_STREQ(driver->BusName(), "sysfs");

    const auto expected = ParseLspciDump(ReadFile(SUITE_FIXTURES_DIR "/pci-vm/lspci-n-xxx.txt"));
    const auto found = Scan(*driver);
    ASSERT_EQ(found.size(), expected.size());
    // Sorted by location, although the kernel lists them in any order.
    auto it = expected.begin();
    for (const ScanEntry& e : found) {
        ASSERT_EQ(e.location, it->first);
        EXPECT_EQ(e.vendorId, it->second.vendorId);
        EXPECT_EQ(e.deviceId, it->second.deviceId);
        // lspci -xxx prints 256 bytes per device, so a shorter dump fails here rather than in the
        // comparison below.
        ASSERT_EQ(it->second.config.size(), 256u);
        std::uint8_t config[256] = {};
        // Reads in aligned 4-byte steps; the streamed offset names the first read that fails.
        for (std::uint32_t offset = 0; offset < 256; offset += 4) {
            ASSERT_EQ(ReadConfig(*driver, e.location, offset, 4, config + offset), 0u) << offset;
        }
        EXPECT_EQ(std::vector<std::uint8_t>(config, config + 256), it->second.config);
        ++it;
    }
}

TEST(SysfsBus, NormalUserSeesSixtyFourBytesAndNeverMore) {
    TempFolder tree;
    CopyAsNormalUser(tree.Path());
    CapturedLog log;
    auto driver = OpenSysfs(tree.Path(), log);
    ASSERT_TRUE(driver);
    const auto expected = ParseLspciDump(ReadFile(SUITE_FIXTURES_DIR "/pci-vm/lspci-n-xxx.nonroot.txt"));
    const auto found = Scan(*driver);
    ASSERT_EQ(found.size(), 6u);
    for (const ScanEntry& e : found) {
        std::uint8_t config[64] = {};
        ASSERT_EQ(ReadConfig(*driver, e.location, 0, 64, config), 0u);
        EXPECT_EQ(std::vector<std::uint8_t>(config, config + 64), expected.at(e.location).config);
        // The 0xA5 fill shows whether a refused read wrote anything into the buffer.
        std::uint8_t beyond[4] = {0xA5, 0xA5, 0xA5, 0xA5};
        EXPECT_EQ(ReadConfig(*driver, e.location, 64, 4, beyond), windriver::kWinDriverStatusError);
        // Offsets 62 to 65 cross the 64-byte end; the read must be refused whole, not cut short.
        EXPECT_EQ(ReadConfig(*driver, e.location, 62, 4, beyond), windriver::kWinDriverStatusError)
            << "straddling the end";
        EXPECT_EQ(beyond[0], 0xA5) << "nothing may be written for bytes the kernel did not show";
    }
    // Said once per scan, not once per device.
    EXPECT_EQ(log.Count("only the first 64 bytes"), 1);
    ASSERT_TRUE(log.Find("run as root"));
}

TEST(SysfsBus, ResourcesAreTheKernelsViewOfTheBars) {
    CapturedLog log;
    auto vm = OpenSysfs(kVmTree, log);
    ASSERT_TRUE(vm);
    Scan(*vm);
    // lspci -vv: "Region 0: Memory at 4000000000 (64-bit, non-prefetchable) [size=512K]", no interrupt.
    const windriver::WinDriverResourceList balloon = CardInfo(*vm, {0, 1, 0});
    ASSERT_EQ(balloon.itemCount, 1u);
    EXPECT_EQ(balloon.items[0].type, windriver::kWinDriverItemMemory);
    EXPECT_EQ(balloon.items[0].address, 0x4000000000ull);
    EXPECT_EQ(balloon.items[0].length, 512u * 1024);
    EXPECT_EQ(balloon.items[0].memoryBar, 0u);
    EXPECT_EQ(balloon.items[0].transferAddress, 0u) << "nothing is mapped on the real bus";
    EXPECT_EQ(balloon.items[0].userAddress, 0u);
    EXPECT_EQ(CardInfo(*vm, {0, 0, 0}).itemCount, 0u) << "the host bridge has no resources";
    std::uint32_t status = 0;
    // Slot 9 has no device on this tree, so the status comes back through the out parameter.
    CardInfo(*vm, {0, 9, 0}, &status);
    EXPECT_EQ(status, windriver::kWinDriverStatusDeviceNotFound);

    auto synthetic = OpenSysfs(kSyntheticTree, log);
    ASSERT_TRUE(synthetic);
    const auto found = Scan(*synthetic);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].vendorId, 0x10B5u);
    EXPECT_EQ(found[0].deviceId, 0x9056u);
    const windriver::WinDriverResourceList plx = CardInfo(*synthetic, {3, 0, 0});
    ASSERT_EQ(plx.itemCount, 4u);
    EXPECT_EQ(plx.items[1].type, windriver::kWinDriverItemIo);
    EXPECT_EQ(plx.items[1].address, 0xE000u);
    EXPECT_EQ(plx.items[1].IoLength(), 256u);
    EXPECT_EQ(plx.items[1].IoBar(), 1u);
    EXPECT_EQ(plx.items[3].type, windriver::kWinDriverItemInterrupt);
    EXPECT_EQ(plx.items[3].InterruptNumber(), 17u) << "the kernel's irq, not configuration byte 0x3C (0x0b)";
    EXPECT_EQ(plx.items[3].InterruptHandle(), 0u);

    const windriver::WinDriverResourceList mixed = CardInfo(*synthetic, {4, 0, 0});
    ASSERT_EQ(mixed.itemCount, 5u);
    // The address needs more than 32 bits, so its BAR is 64-bit.
    EXPECT_EQ(mixed.items[1].address, 0x3800000000ull);
    EXPECT_EQ(mixed.items[1].memoryBar, 2u);
    EXPECT_EQ(mixed.items[3].address, 0xD028u);
    EXPECT_EQ(mixed.items[3].IoLength(), 8u);
    EXPECT_EQ(mixed.items[3].IoBar(), 5u);
}

// Access is refused on a bus the driver does not own: Register fails and clears the handle, and
// I/O transfers fail both ways.
TEST(SysfsBus, RefusesToRegisterOrTouchDevicesItDoesNotOwn) {
    CapturedLog log;
    auto driver = OpenSysfs(kSyntheticTree, log);
    ASSERT_TRUE(driver);
    Scan(*driver);
    windriver::WinDriverCardRegistration r{};
    r.card = CardInfo(*driver, {3, 0, 0});
    r.cardHandle = 0x55;
    EXPECT_EQ(Register(*driver, r), windriver::kWinDriverStatusInsufficientResources);
    // The preset 0x55 must be cleared to 0 so the caller never keeps a handle that was not
    // granted.
    EXPECT_EQ(r.cardHandle, 0u);
    // The handle is now 0, so Unregister reports it as invalid.
    EXPECT_EQ(Unregister(*driver, r), windriver::kWinDriverStatusInvalidHandle);

    std::uint8_t byte = 0x5A;
    EXPECT_EQ(Transfer(*driver, windriver::kWinDriverReadIoByte, 0xE06F, &byte, 1),
              windriver::kWinDriverStatusInsufficientResources);
    EXPECT_EQ(byte, 0) << "a refused read gives 0, never stale data";
    byte = 0x82;
    EXPECT_EQ(Transfer(*driver, windriver::kWinDriverWriteIoByte, 0xE06F, &byte, 1),
              windriver::kWinDriverStatusInsufficientResources);
}

TEST(SysfsBus, MissingTreeDoesNotOpen) {
    CapturedLog log;
    // With simulation off, a missing root gives a null driver and a log line.
    EXPECT_FALSE(OpenSysfs("/nonexistent/sys/bus/pci/devices", log));
    ASSERT_TRUE(log.Find("no sysfs folder"));
}

// Every PCI domain is listed, its number above the bus number's 8 bits (the driver's
// records have no field of their own for it), a 5-digit domain too.
TEST(SysfsBus, DevicesOfEveryDomainAreListedInOrder) {
    namespace fs = std::filesystem;
    TempFolder tree;
    const fs::path synthetic = kSyntheticTree;
    // Folder names are domain:bus:slot.func; the same fixture is copied under other domains to
    // test how they are encoded.
    fs::copy(synthetic / "0000:03:00.0", tree / "0000:03:00.0", fs::copy_options::recursive);
    fs::copy(synthetic / "0000:04:00.0", tree / "0001:00:02.0", fs::copy_options::recursive);
    fs::copy(synthetic / "0000:04:00.0", tree / "10000:01:00.0", fs::copy_options::recursive);
    // The trailing 'x' makes this name unparsable, so the scan must skip it and still count 3.
    fs::create_directory(tree / "0000:03:00.0x");  // not a device folder
    CapturedLog log;
    auto driver = OpenSysfs(tree.Path().string(), log);
    ASSERT_TRUE(driver);
    const auto found = Scan(*driver);
    ASSERT_EQ(found.size(), 3u);
    // Location's first field is domain << 8 | bus. 0001:00 gives 0x100, and 10000:01 gives 0x10000
    // << 8 | 1 = 0x1000001.
    EXPECT_EQ(found[0].location, (Location{0x003, 0, 0}));
    EXPECT_EQ(found[1].location, (Location{0x100, 2, 0}));
    EXPECT_EQ(found[2].location, (Location{0x1000001, 0, 0}));
    EXPECT_EQ(found[2].vendorId, 0x1234u);
    std::uint8_t ids[4] = {};
    // Byte 2 of configuration space is the low byte of the device id, read from the copied tree.
    ASSERT_EQ(ReadConfig(*driver, found[2].location, 0, 4, ids), 0u);
    EXPECT_EQ(ids[2], 0xEF);
    // The 0001 copy of 04:00.0 keeps the same five resources as the original.
    EXPECT_EQ(CardInfo(*driver, found[1].location).itemCount, 5u);
}
