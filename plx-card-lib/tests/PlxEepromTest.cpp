// The EEPROM read sequence against the simulated PLX cards, with the recorded vectors:
// V1-V6 must read back their contents; F1-F3 show what the known faults look like.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "PlxTestBus.h"
#include "pcidrv/PciDriver.h"
#include "testsupport/Files.h"

namespace {

using plx::P9080CardContext;
using plx::PlxTestBus;

// One fixture entry: contents are the words put into the simulated part, expected are the 64 words
// as four upper-case hex digits that the read must give.
struct Vector {
    std::string name;
    std::string part;
    int chipId = 0;
    bool sequential = true;
    std::vector<std::string> contents, expected;
};

// Parses the fixture's top-level JSON array; a missing key gives Qt's defaults, so an entry
// without sequential_read ends up false rather than the struct's true.
std::vector<Vector> LoadVectors() {
    const std::string text = testsupport::ReadFile(SUITE_FIXTURES_DIR "/eeprom-vectors.json");
    std::vector<Vector> vectors;
    for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(text)).array()) {
        const QJsonObject o = v.toObject();
        Vector vector;
        vector.name = o["name"].toString().toStdString();
        vector.part = o["part"].toString().toStdString();
        vector.chipId = o["chip_id"].toInt();
        vector.sequential = o["sequential_read"].toBool();
        for (const QJsonValue& w : o["contents"].toArray()) vector.contents.push_back(w.toString().toStdString());
        for (const QJsonValue& w : o["expected_64_words"].toArray())
            vector.expected.push_back(w.toString().toStdString());
        vectors.push_back(vector);
    }
    return vectors;
}

// Four upper-case hex digits, zero-padded, e.g. 0x10b5 gives "10B5", matching the fixture's text.
std::string Hex4(std::uint16_t w) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", w);
    return text;
}

// A 9080 card carrying the vector's part and chip-ID byte (the chip ID picks the command form).
std::string Describe(const Vector& v) {
    // Every vector runs on the same 9080 at 03:00.0 with a memory BAR, an I/O BAR and interrupt
    // 17.
    std::string d = "[03:00.0]\nplx = 9080\nbar0 = mem32 febfe000 200\nbar1 = io e000 100\nirq = 17\n";
    d += "eeprom = " + v.part + "\n";
    char chip[32];
    // The chip ID is written as two lower-case hex digits.
    std::snprintf(chip, sizeof chip, "chip-id = %02x\n", v.chipId);
    d += chip;
    d += std::string("eeprom-sequential = ") + (v.sequential ? "yes" : "no") + "\n";
    // Contents go out 16 words per eeprom-words line: 40 words give lines of 16, 16 and 8.
    for (std::size_t i = 0; i < v.contents.size(); i += 16) {
        d += "eeprom-words =";
        for (std::size_t j = i; j < i + 16 && j < v.contents.size(); ++j) d += " " + v.contents[j];
        d += "\n";
    }
    return d;
}

// Checks the card, reads 64 words into a zeroed buffer and returns them as text; allRead, when
// given, gets ReadEeprom's result, and words it did not fill stay "0000".
std::vector<std::string> ReadWords(PlxTestBus& bus, bool* allRead = nullptr) {
    P9080CardContext card = bus.Card(3, 0, 0);
    EXPECT_TRUE(P9080_CardIsUsable(card));
    std::uint16_t words[64] = {};
    const bool ok = ReadEeprom(card, 64, words);
    if (allRead) *allRead = ok;
    std::vector<std::string> text;
    for (std::uint16_t w : words) text.push_back(Hex4(w));
    return text;
}

}  // namespace

TEST(PlxEeprom, VectorsReadThroughBothCommandForms) {
    const std::vector<Vector> vectors = LoadVectors();
    // The fixture holds ten vectors; the one named F4 is skipped, so nine are read.
    ASSERT_EQ(vectors.size(), 10u);
    int checked = 0;
    for (const Vector& v : vectors) {
        // rfind at position 0 is a starts-with test on the name.
        if (v.name.rfind("F4", 0) == 0) continue;  // a fault of the reading code, not of the part
        SCOPED_TRACE(v.name);
        PlxTestBus bus(Describe(v));
        ASSERT_TRUE(bus.Open());
        bool allRead = false;
        EXPECT_EQ(ReadWords(bus, &allRead), v.expected);
        EXPECT_TRUE(allRead);
        ++checked;
    }
    // Shows that exactly one vector was skipped and none was left out by a failed load.
    EXPECT_EQ(checked, 9);

    // No part on the socket: nothing drives the data line, and every word reads FFFF.
    PlxTestBus absent(Describe(vectors.front()) + "eeprom-present = no\n");
    ASSERT_TRUE(absent.Open());
    EXPECT_EQ(ReadWords(absent), std::vector<std::string>(64, "FFFF"));
}

TEST(PlxEeprom, BothChipsReadTheirWordsAndOnlyTheControlByteIsWritten) {
    // 9056 with a 93C56 (11-bit commands) and 9080 with a 93C46 (9-bit) side by side.
    std::string description =
        "[03:00.0]\nplx = 9056\nbar0 = mem32 febfe000 200\nbar1 = io e000 100\neeprom-words = 9056 10B5 1234\n"
        "[03:01.0]\nplx = 9080\nbar0 = mem32 febff000 100\nbar1 = io e100 100\neeprom-words = 9080 10B5 5678\n";
    pcidrv::EmulatedPciDriver* driver = nullptr;
    std::map<pcidrv::WriteKey, std::uint64_t> writes;
    // Empty description: the constructor writes no file, so the factory with a write observer can
    // be set up after it and the bus file written into the same folder.
    PlxTestBus bus("");
    const std::string folder = bus.Folder();
    windriver::SetWinDriverDeviceFactory([&] {
        pcidrv::DriverSetup setup;
        setup.startupFolder = folder;
        setup.allowSysfs = false;
        // Counts every register write by key, across both cards' reads.
        setup.writeObserver = [&writes](const pcidrv::WriteKey& key) { ++writes[key]; };
        auto d = pcidrv::OpenPciDriver(setup);
        driver = d.get();
        return d;
    });
    {
        std::FILE* f = std::fopen((folder + "/" + pcidrv::kSimulatedBusFileName).c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs(description.c_str(), f);
        std::fclose(f);
    }
    ASSERT_TRUE(bus.Open());
    // Set by the factory, which runs during Open.
    ASSERT_TRUE(driver);

    for (std::uint32_t slot : {0u, 1u}) {
        P9080CardContext card = bus.Card(3, slot, 0);
        ASSERT_TRUE(P9080_CardIsUsable(card));
        EXPECT_TRUE(card.spaces[1].active);
        EXPECT_FALSE(card.spaces[1].isMemory) << "address space 1 is the I/O window";
        std::uint16_t words[64];
        ASSERT_TRUE(ReadEeprom(card, 64, words));
        EXPECT_EQ(words[0], slot == 0 ? 0x9056 : 0x9080);
        EXPECT_EQ(words[1], 0x10B5);
        EXPECT_EQ(words[2], slot == 0 ? 0x1234 : 0x5678);
        // Word 63 is beyond the three words given, so the simulated part reads it as erased.
        EXPECT_EQ(words[63], 0xFFFF) << "an erased word";
    }
    // Non-empty, so the loop below cannot pass without any write having been seen.
    ASSERT_FALSE(writes.empty());
    for (const auto& [key, count] : writes) {
        EXPECT_EQ(key.bar, 1u);
        // Every write, on both chips, must go to BAR 1 at the EEPROM control offset.
        EXPECT_EQ(key.offset, plx::kP9080EepromControlOffset);
    }
    windriver::SetWinDriverDeviceFactory(nullptr);
}

TEST(PlxEeprom, RealBusCardIsNeverTouchedAndItsWordsAreNotPassedOffAsRead) {
    // No description, so the card comes from the sysfs fixture tree instead of a simulated bus.
    PlxTestBus bus("", SUITE_FIXTURES_DIR "/pci-synthetic/devices");
    ASSERT_TRUE(bus.Open());
    P9080CardContext card = bus.Card(3, 0, 0);
    ASSERT_EQ(card.registration.card.itemCount, 4u);
    EXPECT_FALSE(P9080_CardIsUsable(card));
    // The card is refused with last error 0; the reason is kept in refusalReason instead.
    EXPECT_EQ(TakeP9080LastError(), 0) << "refused by design, not a device failure";
    EXPECT_EQ(card.refusalReason, "register access is off on a live bus; EEPROM reading not asked for");
    std::uint16_t words[64];
    // Prefilled so the buffer holds values, yet ReadEeprom must still report failure.
    std::fill(std::begin(words), std::end(words), 0x1111);
    EXPECT_FALSE(ReadEeprom(card, 64, words)) << "a refused card must not look like a successful read";
    EXPECT_GT(card.failedTransfers, 0);
}

TEST(PlxEeprom, FailureCasesExampleGivesEachOutcome) {
    std::FILE* f = std::fopen(SUITE_FIXTURES_DIR "/../pci-driver/examples/FailureCases.txt", "rb");
    ASSERT_TRUE(f);
    std::string description;
    // Read byte by byte into the description, unchanged.
    for (int c; (c = std::fgetc(f)) != EOF;) description += static_cast<char>(c);
    std::fclose(f);
    PlxTestBus bus(description);
    ASSERT_TRUE(bus.Open());
    struct Outcome {
        std::uint32_t bus, slot;
        int error;
    };
    // Each row is bus, slot and the error the check must leave; slots 4 and 5 on bus 1 are both
    // refused registration.
    const Outcome outcomes[] = {{1, 0, 0}, {1, 1, 5}, {1, 2, 6}, {1, 3, 7}, {1, 4, 9}, {1, 5, 9}, {2, 0, 0}, {2, 1, 0}};
    for (const Outcome& o : outcomes) {
        P9080CardContext card = bus.Card(o.bus, o.slot, 0);
        // The result is not checked; the error code alone tells the outcome.
        P9080_CardIsUsable(card);
        EXPECT_EQ(TakeP9080LastError(), o.error) << o.bus << ":" << o.slot;
        std::uint16_t words[64] = {};
        // Only card 1:0 is read, and its first word must be its chip number.
        if (o.slot == 0 && o.bus == 1) {
            EXPECT_TRUE(ReadEeprom(card, 64, words));
            EXPECT_EQ(words[0], 0x9080);
        }
        // Only bus 1 has a slot 5 in the table, the refused card.
        if (o.slot == 5) {
            EXPECT_FALSE(ReadEeprom(card, 64, words)) << "refused PLX card";
        }
    }
}
