#pragma once
// The local configuration registers of a PLX 9056 / 9080 as its BAR 0 (memory) and
// BAR 1 (I/O) show them: a fixed register image, the EEPROM control byte at 0x6F and
// the hard-wired ID at 0x70..0x73.  Only the EEPROM control byte accepts writes.
#include <cstdint>
#include <memory>

#include "Eeprom93Cx6.h"
#include "PlxRegisterAccess.h"

namespace pcidrv {

class PlxRegisterWindow final : public PlxRegisterAccess {
public:
    static constexpr std::uint32_t Size = 0x100;
    static constexpr std::uint32_t EepromControl = 0x6F;

    // chipId: 0x56 (9056) or 0x80 (9080), the low byte of the device ID at 0x72.
    PlxRegisterWindow(std::uint8_t chipId, std::unique_ptr<Eeprom93Cx6> eeprom);

    bool Contains(std::uint32_t offset) const { return offset < Size; }
    std::uint8_t Read(std::uint32_t offset) const;
    bool Write(std::uint32_t offset, std::uint8_t value);  // false: refused

    // The model behind the same interface as a live card's window.
    bool ReadByte(std::uint32_t offset, std::uint8_t& value) override {
        value = Read(offset);
        return Contains(offset);
    }
    bool WriteByte(std::uint32_t offset, std::uint8_t value) override { return Write(offset, value); }

private:
    std::uint8_t image_[Size] = {};
    std::unique_ptr<Eeprom93Cx6> eeprom_;
};

}  // namespace pcidrv
