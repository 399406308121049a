// The serial EEPROM at the bit level: what the datasheets promise a reader can rely on.
#include <gtest/gtest.h>

#include "pcidrv/Eeprom93Cx6.h"
#include "pcidrv/PlxRegisterWindow.h"

using pcidrv::Eeprom93Cx6;

namespace {

constexpr std::uint8_t CS = Eeprom93Cx6::kSelect;
constexpr std::uint8_t SK = Eeprom93Cx6::kClock;
constexpr std::uint8_t DI = Eeprom93Cx6::kDataIn;

// Drives the pins the way a careful host does: data set up with SK low, then a rising edge.
struct Host {
    Eeprom93Cx6& part;
    void Select() {
        part.WriteControl(0);
        part.WriteControl(CS);
    }
    void Deselect() { part.WriteControl(0); }
    void Clock(bool bit) {
        const std::uint8_t v = CS | (bit ? DI : 0);
        part.WriteControl(v);
        part.WriteControl(v | SK);
        part.WriteControl(v);
    }
    void Bits(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) Clock((value >> i) & 1);
    }
    bool Out() const { return (part.ReadControl() & Eeprom93Cx6::kDataOut) != 0; }
    std::uint16_t Word() {
        std::uint16_t w = 0;
        for (int i = 0; i < 16; ++i) {
            Clock(false);
            w = static_cast<std::uint16_t>(w << 1 | (Out() ? 1 : 0));
        }
        return w;
    }
    // Start bit, READ opcode 10, address.
    void Read(std::uint32_t address, int addressBits) { Bits((0b110u << addressBits) | address, 3 + addressBits); }
};

std::vector<std::uint16_t> Counting(int n) {
    std::vector<std::uint16_t> words(n);
    for (int i = 0; i < n; ++i) words[i] = static_cast<std::uint16_t>(0x1100 * (i % 15 + 1) + i);
    return words;
}

}  // namespace

TEST(EepromModel, DummyZeroFollowsTheLastAddressBitThenTheWordMsbFirst) {
    Eeprom93Cx6 part(Counting(64), 6);
    Host host{part};
    host.Select();
    EXPECT_TRUE(host.Out()) << "DO is released (reads 1) before a command";
    host.Read(5, 6);
    EXPECT_FALSE(host.Out()) << "the dummy 0 must be on DO right after the last address bit";
    EXPECT_EQ(host.Word(), Counting(64)[5]);
}

TEST(EepromModel, LeadingZerosBeforeTheStartBitAreIgnored) {
    Eeprom93Cx6 part(Counting(128), 8);
    Host host{part};
    host.Select();
    host.Bits(0, 5);
    host.Read(77, 8);
    EXPECT_EQ(host.Word(), Counting(128)[77]);
}

TEST(EepromModel, SelectDroppedMidReadResetsThePart) {
    Eeprom93Cx6 part(Counting(64), 6);
    Host host{part};
    host.Select();
    host.Read(9, 6);
    host.Clock(false);
    host.Clock(false);
    host.Deselect();
    EXPECT_TRUE(host.Out());
    host.Select();
    host.Read(10, 6);
    EXPECT_EQ(host.Word(), Counting(64)[10]);
}

TEST(EepromModel, SequentialReadCrossesWordsAndWrapsOnlyWhenEnabled) {
    const auto words = Counting(64);
    Eeprom93Cx6 sequential(words, 6, true);
    Host a{sequential};
    a.Select();
    a.Read(62, 6);
    EXPECT_EQ(a.Word(), words[62]);
    EXPECT_EQ(a.Word(), words[63]);
    EXPECT_EQ(a.Word(), words[0]) << "the address counter rolls over";

    Eeprom93Cx6 single(words, 6, false);
    Host b{single};
    b.Select();
    b.Read(62, 6);
    EXPECT_EQ(b.Word(), words[62]);
    EXPECT_EQ(b.Word(), 0xFFFF) << "without sequential read DO is released after D0";
}

TEST(EepromModel, OnlyReadIsServedAndControlBitsEchoWithoutReadOnlyOnes) {
    Eeprom93Cx6 part(std::vector<std::uint16_t>(64, 0), 6);
    Host host{part};
    host.Select();
    host.Bits(0b111u << 6 | 3, 9);  // ERASE 3
    EXPECT_EQ(host.Word(), 0xFFFF) << "a non-READ opcode must not drive data";

    // DO (0x08) and present (0x10) written back are not latched; 0x80 is kept.
    part.WriteControl(0x80 | 0x18 | CS);
    EXPECT_EQ(part.ReadControl(), 0x80 | CS | Eeprom93Cx6::kDataOut | Eeprom93Cx6::kPresent);
    Eeprom93Cx6 absent(std::vector<std::uint16_t>(64, 0), 6, true, false);
    EXPECT_EQ(absent.ReadControl() & Eeprom93Cx6::kPresent, 0);
}

TEST(EepromModel, RaisingSelectAndClockTogetherIsNotAnEdge) {
    Eeprom93Cx6 part(Counting(64), 6);
    part.WriteControl(0);
    part.WriteControl(CS | SK | DI);  // would be a start bit if it counted
    part.WriteControl(CS);
    Host host{part};
    host.Bits(0b10u << 6 | 4, 8);  // opcode and address only: no start bit of its own
    EXPECT_EQ(host.Word(), 0xFFFF);
}

// The chip-wide bits of the control byte act as on the chip: the model records every
// write that would have reloaded the local configuration or reset the chip.
TEST(PlxRegisterModel, ReloadEdgeAndResetWritesAreFaults) {
    struct Case {
        const char* what;
        std::uint8_t initial;
        std::vector<std::uint8_t> writes;
        std::size_t faults;
    };
    const Case cases[] = {
        {"lines only", 0x00, {0x00, 0x02, 0x03, 0x82, 0x00}, 0},
        {"reload bit written back after 0", 0x20, {0x00, 0x30}, 1},
        {"reload bit kept at 1 is no edge", 0x20, {0x22, 0x23}, 0},
        {"reload from 0", 0x00, {0x20}, 1},
        {"any write with reset set", 0x40, {0x40, 0x42}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto history = std::make_shared<pcidrv::PlxControlHistory>();
        pcidrv::PlxRegisterWindow window(
            0x56, std::make_unique<Eeprom93Cx6>(std::vector<std::uint16_t>(128, 0xFFFF), 8), c.initial, history);
        EXPECT_EQ(window.Read(0x6F) & 0x60, c.initial & 0x60) << "the chip-wide bits read back";
        for (std::uint8_t v : c.writes) window.Write(0x6F, v);
        EXPECT_EQ(history->written, c.writes);
        EXPECT_EQ(history->faults.size(), c.faults);
    }
}
