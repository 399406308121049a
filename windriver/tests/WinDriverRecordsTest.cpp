// Record layouts seen as raw bytes: the accessors for the type-dependent fields of a
// resource item, and a scan and card-information answer from the emulated driver read
// at the byte offsets the driver's callers use.
#include <gtest/gtest.h>

#include <cstring>

#include "pcidrv/PciDriver.h"
#include "windriver/WinDriverAccess.h"

namespace {

// Copies a T out of the record at a byte offset with memcpy, so the check does not depend on the
// record's own field types or on alignment.
template <typename T>
T At(const void* record, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const std::uint8_t*>(record) + offset, sizeof value);
    return value;
}

}  // namespace

TEST(WinDriverRecords, ResourceItemFieldsSitAtTheirOffsets) {
    windriver::WinDriverResourceItem io{};
    io.type = windriver::kWinDriverItemIo;
    // The I/O item has type 3 at offset 0 and its address as 8 bytes at offset 8; its length and
    // BAR number are 4 bytes each.
    io.SetIo(0xE000, 0x100, 1);
    EXPECT_EQ(At<std::uint32_t>(&io, 0), 3u);
    EXPECT_EQ(At<std::uint64_t>(&io, 8), 0xE000u);
    EXPECT_EQ(At<std::uint32_t>(&io, 16), 0x100u) << "I/O length: low 4 bytes at 16";
    EXPECT_EQ(At<std::uint32_t>(&io, 20), 1u) << "I/O BAR number at 20";

    windriver::WinDriverResourceItem irq{};
    irq.address = 17;
    // Length is preset with a high half of 0xAAAAAAAA, so the check at offset 20 shows that
    // SetInterruptHandle writes only the low 4 bytes at 16, while the interrupt number is the low
    // half of address at 8.
    irq.length = 0xAAAAAAAA00000000ull;
    irq.SetInterruptHandle(0x1234);
    EXPECT_EQ(At<std::uint32_t>(&irq, 8), 17u);
    EXPECT_EQ(At<std::uint32_t>(&irq, 16), 0x1234u);
    EXPECT_EQ(At<std::uint32_t>(&irq, 20), 0xAAAAAAAAu) << "setting the handle keeps the high bytes";
}

TEST(WinDriverRecords, DriverAnswersLandAtTheDocumentedOffsets) {
    pcidrv::DriverSetup setup;
    // Opens the driver directly, bypassing the request layer, with simulation off and the
    // synthetic sysfs tree as its bus.
    setup.allowSimulated = false;
    setup.sysfsRoot = SUITE_FIXTURES_DIR "/pci-synthetic/devices";
    auto driver = pcidrv::OpenPciDriver(setup);
    ASSERT_TRUE(driver);

    auto scan = std::make_unique<windriver::WinDriverPciScanRequest>();
    *scan = {};
    ASSERT_EQ(driver->Control(windriver::kWinDriverCodePciScan, scan.get(), sizeof *scan), 0u);
    // The count is at 8, id pairs of 8 bytes start at 12, and location triples of 12 bytes start
    // at 2060, which leaves 2048 bytes for ids (256 pairs). For example, the second vendor is at
    // 12 + 8 = 20.
    EXPECT_EQ(At<std::uint32_t>(scan.get(), 8), 3u);
    EXPECT_EQ(At<std::uint32_t>(scan.get(), 12 + 8 * 1), 0x10B5u) << "second device's vendor";
    EXPECT_EQ(At<std::uint32_t>(scan.get(), 12 + 8 * 1 + 4), 0x9080u);
    EXPECT_EQ(At<std::uint32_t>(scan.get(), 2060 + 12 * 2), 4u) << "third device's bus";
    EXPECT_EQ(At<std::uint32_t>(scan.get(), 2060 + 12 * 1 + 4), 1u) << "second device's slot";

    windriver::WinDriverCardInfoRequest info{};
    info.location = {3, 1, 0};
    ASSERT_EQ(driver->Control(windriver::kWinDriverCodePciCardInfo, &info, sizeof info), 0u);
    EXPECT_EQ(At<std::uint32_t>(&info, 16), 4u) << "item count";
    // Items start at 24, after the count at 16 and 8 more bytes, and are 56 bytes each, so item 2
    // begins at 24 + 112 = 136.
    const std::size_t item2 = 16 + 8 + 2 * 56;  // BAR 2: prefetchable memory at 0xF8000000
    EXPECT_EQ(At<std::uint32_t>(&info, item2), 2u);
    EXPECT_EQ(At<std::uint64_t>(&info, item2 + 8), 0xF8000000u);
    EXPECT_EQ(At<std::uint64_t>(&info, item2 + 16), 0x1000000u);
    EXPECT_EQ(At<std::uint32_t>(&info, item2 + 36), 2u) << "memory BAR number at 36";

    // Records of the wrong size are refused, not misread.
    windriver::WinDriverVersionRequest version{};
    // A size 4 bytes short gets the invalid-parameter status; the full size then answers version
    // 1430 at offset 0.
    EXPECT_EQ(driver->Control(windriver::kWinDriverCodeVersion, &version, sizeof version - 4),
              windriver::kWinDriverStatusInvalidParameter);
    EXPECT_EQ(driver->Control(windriver::kWinDriverCodeVersion, &version, sizeof version), 0u);
    EXPECT_EQ(At<std::uint32_t>(&version, 0), 1430u);
}
