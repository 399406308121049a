/*
 * Models a PLX register window as a 256-byte image of fixed registers; only the EEPROM control
 * byte at 0x6F is live. Reads and writes of 0x6F are split between chip-wide bits kept here and
 * the EEPROM model's own lines. A write is recorded in the shared history before chipBits_ is
 * updated, so the reload edge is judged against the previous write.
 */
#include "pcidrv/PlxRegisterWindow.h"

#include <cstdio>
#include <utility>

#include "windriver/PlxControlByte.h"

namespace pcidrv {
namespace {

// The bits the model keeps itself; the EEPROM part sees only its own lines.
constexpr std::uint8_t kChipBits = plxcontrol::kChipActions | 0x80;

std::string Fault(const char* what, std::uint8_t before, std::uint8_t value) {
    char text[96];
    std::snprintf(text, sizeof text, "%s: 0x6F written 0x%02X after 0x%02X", what, value, before);
    return text;
}

}  // namespace

PlxRegisterWindow::PlxRegisterWindow(std::uint8_t chipId, std::unique_ptr<Eeprom93Cx6> eeprom,
                                     std::uint8_t initialControl, std::shared_ptr<PlxControlHistory> history)
    : eeprom_(std::move(eeprom)), chipBits_(initialControl & kChipBits), history_(std::move(history)) {
    // Hard-wired ID at 0x70: vendor 10B5, device 90xx.
    image_[0x70] = 0xB5;
    image_[0x71] = 0x10;
    image_[0x72] = chipId;
    image_[0x73] = 0x90;
    // Control register 0x6C..0x6E: a plausible reset value; 0x6F belongs to the EEPROM.
    image_[0x6C] = 0x7E;
    image_[0x6D] = 0x00;
    image_[0x6E] = 0x0F;
}

// Out-of-range reads give 0xFF, though ReadByte still reports them as failed.
std::uint8_t PlxRegisterWindow::Read(std::uint32_t offset) const {
    if (offset >= kSize) return 0xFF;
    if (offset == kEepromControl && eeprom_) {
        // The EEPROM lines come from the part and the chip-wide bits from chipBits_.
        return static_cast<std::uint8_t>((eeprom_->ReadControl() & ~kChipBits) | chipBits_);
    }
    return image_[offset];
}

bool PlxRegisterWindow::Write(std::uint32_t offset, std::uint8_t value) {
    // Every other offset is refused, and 0x6F too when there is no EEPROM.
    if (offset != kEepromControl || !eeprom_) return false;
    const std::uint8_t before = Read(offset);
    if (history_) {
        history_->written.push_back(value);
        if (value & plxcontrol::kSoftwareReset) history_->faults.push_back(Fault("software reset", before, value));
        // Only a 0->1 edge is a fault: writing reload while it is already set is not.
        if ((value & plxcontrol::kReloadConfiguration) && !(chipBits_ & plxcontrol::kReloadConfiguration)) {
            history_->faults.push_back(Fault("configuration reload (0->1 edge)", before, value));
        }
    }
    chipBits_ = value & kChipBits;
    // The EEPROM part never sees the chip-wide bits.
    eeprom_->WriteControl(static_cast<std::uint8_t>(value & ~kChipBits));
    return true;
}

}  // namespace pcidrv
