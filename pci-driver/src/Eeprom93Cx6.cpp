#include "pcidrv/Eeprom93Cx6.h"

#include <utility>

namespace pcidrv {

Eeprom93Cx6::Eeprom93Cx6(std::vector<std::uint16_t> words, int addressBits, bool sequentialRead, bool present)
    : words_(std::move(words)), addressBits_(addressBits), sequential_(sequentialRead), present_(present) {
    if (words_.empty()) words_.assign(64, 0xFFFF);
}

void Eeprom93Cx6::WriteControl(std::uint8_t value) {
    const std::uint8_t old = latch_;
    latch_ = value & static_cast<std::uint8_t>(~(kDataOut | kPresent));  // read-only bits
    if ((value & kSelect) == 0) {
        mode_ = Mode::Idle;  // CS low resets the part and releases DO
        dataOut_ = true;
        return;
    }
    // Only a rising SK while CS was already high latches a bit.
    if ((old & kSelect) && !(old & kClock) && (value & kClock)) Step((value & kDataIn) != 0);
}

std::uint8_t Eeprom93Cx6::ReadControl() const {
    std::uint8_t value = latch_;
    // No part on the socket: nothing drives DO and the pull-up reads 1, so every word is FFFF.
    if (dataOut_ || !present_) value |= kDataOut;
    if (present_) value |= kPresent;
    return value;
}

void Eeprom93Cx6::Step(bool dataIn) {
    switch (mode_) {
    case Mode::Idle:
        if (dataIn) {  // the start bit; leading zeros are ignored
            mode_ = Mode::Opcode;
            bitsIn_ = 0;
            shift_ = 0;
        }
        break;
    case Mode::Opcode:
        shift_ = (shift_ << 1) | (dataIn ? 1u : 0u);
        if (++bitsIn_ == 2) {
            if (shift_ == 0b10) {
                mode_ = Mode::Address;
                bitsIn_ = 0;
                shift_ = 0;
            } else {
                mode_ = Mode::Ignore;  // write, erase and the 00 group: not served
            }
        }
        break;
    case Mode::Address:
        shift_ = (shift_ << 1) | (dataIn ? 1u : 0u);
        if (++bitsIn_ == addressBits_) {
            address_ = shift_ % words_.size();  // a 93C56 ignores A7 of its 8 bits
            mode_ = Mode::Data;
            bitIndex_ = -1;
            dataOut_ = false;  // the dummy 0 appears at once
        }
        break;
    case Mode::Data:
        if (++bitIndex_ == 16) {
            if (!sequential_) {
                mode_ = Mode::Done;
                dataOut_ = true;
                return;
            }
            address_ = (address_ + 1) % words_.size();
            bitIndex_ = 0;
        }
        dataOut_ = ((words_[address_] >> (15 - bitIndex_)) & 1) != 0;
        break;
    case Mode::Ignore:
    case Mode::Done: break;
    }
}

}  // namespace pcidrv
