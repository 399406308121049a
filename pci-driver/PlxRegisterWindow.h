#pragma once
// The local configuration registers of a PLX 9056 / 9080 as its BAR 0 (memory) and
// BAR 1 (I/O) show them: a fixed register image, the EEPROM control byte at 0x6F and
// the hard-wired ID at 0x70..0x73.  Only the EEPROM control byte accepts writes.  The
// control byte's chip-wide bits act as on the chip: a 0->1 edge on the reload bit and
// any write with the reset bit set are faults, recorded in the history.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pcidrv/Eeprom93Cx6.h"
#include "pcidrv/PlxRegisterAccess.h"

namespace pcidrv {

// What was done to a model's control byte; shared, so it outlives the window.
struct PlxControlHistory {
    std::vector<std::uint8_t> written;  // every byte written to 0x6F, in order
    std::vector<std::string> faults;    // each write that would have reloaded or reset the chip
};

class PlxRegisterWindow final : public PlxRegisterAccess {
public:
    static constexpr std::uint32_t kSize = 0x100;
    static constexpr std::uint32_t kEepromControl = 0x6F;

    // chipId: 0x56 (9056) or 0x80 (9080), the low byte of the device ID at 0x72.
    // initialControl: the chip-wide bits (reload, reset, 0x80) the control byte shows before
    // the first write.
    PlxRegisterWindow(std::uint8_t chipId, std::unique_ptr<Eeprom93Cx6> eeprom, std::uint8_t initialControl = 0,
                      std::shared_ptr<PlxControlHistory> history = nullptr);

    bool Contains(std::uint32_t offset) const { return offset < kSize; }
    std::uint8_t Read(std::uint32_t offset) const;
    bool Write(std::uint32_t offset, std::uint8_t value);  // false: refused

    // The model behind the same interface as a live card's window.
    bool ReadByte(std::uint32_t offset, std::uint8_t& value) override {
        value = Read(offset);
        return Contains(offset);
    }
    bool WriteByte(std::uint32_t offset, std::uint8_t value) override { return Write(offset, value); }

private:
    std::uint8_t image_[kSize] = {};
    std::unique_ptr<Eeprom93Cx6> eeprom_;
    std::uint8_t chipBits_ = 0;  // reload, reset and 0x80 as last written
    std::shared_ptr<PlxControlHistory> history_;
};

}  // namespace pcidrv
