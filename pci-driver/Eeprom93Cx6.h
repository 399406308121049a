#pragma once
// A Microwire serial EEPROM (93C46 / 93C56 class, x16) seen through the control byte
// of a PLX bridge: bit-level emulation of CS, SK, DI and DO.  Read-only: only READ is
// served; other instructions are clocked in and ignored.
#include <cstdint>
#include <vector>

namespace pcidrv {

class Eeprom93Cx6 {
public:
    static constexpr std::uint8_t kClock = 0x01;
    static constexpr std::uint8_t kSelect = 0x02;
    static constexpr std::uint8_t kDataIn = 0x04;
    static constexpr std::uint8_t kDataOut = 0x08;
    static constexpr std::uint8_t kPresent = 0x10;

    // words: 64 (93C46, 6 address bits) or 128 (93C56, 8 address bits).
    Eeprom93Cx6(std::vector<std::uint16_t> words, int addressBits, bool sequentialRead = true, bool present = true);

    void WriteControl(std::uint8_t value);
    std::uint8_t ReadControl() const;

    int AddressBits() const { return addressBits_; }
    std::size_t WordCount() const { return words_.size(); }

private:
    enum class Mode { Idle, Opcode, Address, Data, Ignore, Done };
    void Step(bool dataIn);

    std::vector<std::uint16_t> words_;
    int addressBits_;
    bool sequential_;
    bool present_;

    std::uint8_t latch_ = 0;
    Mode mode_ = Mode::Idle;
    int bitsIn_ = 0;
    std::uint32_t shift_ = 0;
    std::size_t address_ = 0;
    int bitIndex_ = -1;
    bool dataOut_ = true;  // released: reads as 1
};

}  // namespace pcidrv
