#pragma once
// The top byte (local-configuration offset 0x6F) of a PLX 9056 / 9080 control register,
// bit by bit.  Besides the EEPROM lines it holds two bits that act on the whole chip: a
// 0->1 edge on kReloadConfiguration reloads the local configuration from the EEPROM, and
// kSoftwareReset holds the chip in reset while it is 1.  Whatever writes this byte builds
// its value with ControlWrite, so those two are 0 in every write.
//
// It sits here, below both sides of the requests, because it is their contract: the card
// library (plx-card-lib) builds its transfers by it and the driver (pci-driver) admits
// only writes built by it.
#include <cstdint>

namespace plxcontrol {

inline constexpr std::uint8_t kOffset = 0x6F;

inline constexpr std::uint8_t kClock = 0x01;           // SK
inline constexpr std::uint8_t kChipSelect = 0x02;      // CS
inline constexpr std::uint8_t kDataToEeprom = 0x04;    // DI of the EEPROM
inline constexpr std::uint8_t kDataFromEeprom = 0x08;  // DO of the EEPROM, read only
inline constexpr std::uint8_t kEepromPresent = 0x10;   // read only
inline constexpr std::uint8_t kReloadConfiguration = 0x20;
inline constexpr std::uint8_t kSoftwareReset = 0x40;
// 9056: turns the shared data pin around to input for the data phase.  9080: the
// local-init status, which is left as found.
inline constexpr std::uint8_t kDataInputEnable9056 = 0x80;
inline constexpr std::uint8_t kLocalInitStatus9080 = 0x80;

inline constexpr std::uint8_t kReadOnlyBits = kDataFromEeprom | kEepromPresent;
inline constexpr std::uint8_t kChipActions = kReloadConfiguration | kSoftwareReset;

// chipId: the byte at 0x72 (0x56 for a 9056, 0x80 for a 9080).
constexpr std::uint8_t EepromLines(std::uint8_t chipId) {
    return static_cast<std::uint8_t>(kClock | kChipSelect | kDataToEeprom |
                                     (chipId == 0x56 ? kDataInputEnable9056 : 0));
}
// What every write keeps from the byte found at the start: on a 9080 its status bit.  The
// read-only bits are written as 0 (the chip ignores them), reload and reset always as 0.
constexpr std::uint8_t KeepMask(std::uint8_t chipId) {
    return static_cast<std::uint8_t>(~(EepromLines(chipId) | kChipActions | kReadOnlyBits));
}
// The byte to write when the reader asks for `requested`: only its EEPROM lines count.
constexpr std::uint8_t ControlWrite(std::uint8_t saved, std::uint8_t requested, std::uint8_t chipId) {
    return static_cast<std::uint8_t>((saved & KeepMask(chipId)) | (requested & EepromLines(chipId)));
}
// The byte left behind: clock, select and data low, the 9056's data-input enable as
// found, never the saved byte whole (a saved reload bit written back is a reload).
constexpr std::uint8_t ControlRestore(std::uint8_t saved, std::uint8_t chipId) {
    return ControlWrite(saved, saved & (chipId == 0x56 ? kDataInputEnable9056 : 0), chipId);
}

}  // namespace plxcontrol
