#pragma once
// Byte access to the local configuration registers of a PLX bridge on the live bus.  The
// one implementation for real cards goes through the BAR's sysfs resource file; the
// emulated register window (PlxRegisterWindow) offers the same, so a test drives the
// whole live-bus EEPROM path against the bit-level model.
#include <cstdint>
#include <memory>
#include <string>

namespace pcidrv {

class PlxRegisterAccess {
public:
    virtual ~PlxRegisterAccess() = default;
    virtual bool ReadByte(std::uint32_t offset, std::uint8_t& value) = 0;
    virtual bool WriteByte(std::uint32_t offset, std::uint8_t value) = 0;
};

// The BAR's sysfs resource file: an I/O BAR by 1-byte pread/pwrite, a memory BAR mapped.
// The kernel maps a memory BAR's file from the page that holds the BAR, so a BAR that
// starts mid-page (`start`) sits at its offset within that page.
std::unique_ptr<PlxRegisterAccess> OpenSysfsRegisterWindow(const std::string& resourceFile, bool memory,
                                                           std::uint64_t start, std::uint64_t size, std::string& why);

}  // namespace pcidrv
