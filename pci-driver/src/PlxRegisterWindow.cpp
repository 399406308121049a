#include "PlxRegisterWindow.h"

#include <utility>

namespace pcidrv {

PlxRegisterWindow::PlxRegisterWindow(std::uint8_t chipId, std::unique_ptr<Eeprom93Cx6> eeprom)
    : eeprom_(std::move(eeprom)) {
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

std::uint8_t PlxRegisterWindow::Read(std::uint32_t offset) const {
    if (offset >= Size) return 0xFF;
    if (offset == EepromControl && eeprom_) return eeprom_->ReadControl();
    return image_[offset];
}

bool PlxRegisterWindow::Write(std::uint32_t offset, std::uint8_t value) {
    if (offset != EepromControl || !eeprom_) return false;
    eeprom_->WriteControl(value);
    return true;
}

}  // namespace pcidrv
