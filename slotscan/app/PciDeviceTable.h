#pragma once
// The sniffer's device table: what one sniff learned about each PCI device.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "windriver/WinDriverRecords.h"

namespace slotscan {

inline constexpr int kPciTableCapacity = 100;  // records kept; a scan may report up to 256
inline constexpr int kPciMaxRanges = 8;        // memory and I/O ranges kept per device
inline constexpr int kPciConfigDwords = 64;
inline constexpr int kPciEepromWords = 64;

// Why a PLX card's EEPROM words are not what the serial EEPROM holds.
enum class EepromReadState {
    NotAttempted,  // no PLX bridge: no EEPROM block
    Read,
    NoAddressSpace,  // space 1 was never mapped (the card check failed first): no transfer made
    Refused,         // the driver refused the byte transfers (a card we do not own)
    NotRegistered,   // the driver refused the card by design; notRegisteredReason says why
    NoBar1,          // the card check passed but no resource matched BAR 1
    Bar1IsMemory,    // space 1 is a memory space, which is never accessed byte by byte here
};

// A device the scan listed but the table had no room for.
struct PciLeftOutDevice {
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t bus = 0;
    uint32_t slot = 0;
    uint32_t function = 0;
    uint32_t domain = 0;
};

}  // namespace slotscan

struct PciDeviceRecord {
    int index = 0;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t subVendorId = 0;
    uint32_t subDeviceId = 0;
    // A bridge (type-1 header) without a subsystem capability has no subsystem IDs; its
    // double word 0x2C is the upper half of its prefetchable window, not IDs.
    bool subsystemAbsent = false;
    std::array<uint32_t, slotscan::kPciConfigDwords> config{};
    // Bit i set: double word i came from the device. Reads the driver refused (a normal
    // user sees only the first 64 bytes of configuration space) stay clear, so the report
    // never passes a placeholder off as a register value.
    uint64_t configReadMask = 0;
    std::array<uint16_t, slotscan::kPciEepromWords> eeprom{};
    uint8_t hasEeprom = 0;
    slotscan::EepromReadState eepromState = slotscan::EepromReadState::NotAttempted;
    uint32_t domain = 0;
    uint32_t bus = 0;
    uint32_t slot = 0;
    uint32_t function = 0;
    int memCount = 0;
    int ioCount = 0;
    int intCount = 0;
    std::array<uint64_t, slotscan::kPciMaxRanges> memLength{};
    std::array<uint64_t, slotscan::kPciMaxRanges> memTransferAddress{};
    std::array<uint32_t, slotscan::kPciMaxRanges> memUserAddress{};
    std::array<uint64_t, slotscan::kPciMaxRanges> memPhysicalAddress{};
    std::array<uint32_t, slotscan::kPciMaxRanges> memBar{};
    std::array<uint32_t, slotscan::kPciMaxRanges> ioLength{};
    std::array<uint64_t, slotscan::kPciMaxRanges> ioAddress{};
    std::array<uint32_t, slotscan::kPciMaxRanges> ioBar{};
    uint32_t interruptNumber = 0;
    int failureCode = 0;
    std::string failureText;
    // Set when the driver refused registration by design (a live bus): the report says so
    // in one line instead of showing a device failure.
    std::string notRegisteredReason;
};

struct PciDeviceTable {
    bool liveBus = false;       // the last sniff read this machine's bus (not a simulated one)
    bool simulatedBus = false;  // the last sniff read a simulated bus description
    int count = 0;              // devices of the last successful scan that the table holds
    int scanCount = 0;          // devices that scan reported (above count when the table overflowed,
                                // above 256 when the scan record could not list them all)
    std::vector<slotscan::PciLeftOutDevice> leftOut;
    std::array<PciDeviceRecord, slotscan::kPciTableCapacity> records{};
    std::array<windriver::WinDriverCardInfoRequest, slotscan::kPciTableCapacity>
        cardInfo{};  // slot d: device d's answer
};
