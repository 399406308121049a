// The card check: registration, BAR matching and the failure codes, texts and log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "PlxTestBus.h"
#include "windriver/LogCapture.h"

namespace {

using plx::P9080AddressSpace;
using plx::P9080CardContext;
using plx::PlxTestBus;

// One row per device: the keys for 05:00.0, the expected last error, and the address space indexes
// that must end up active as memory and as I/O; any space in neither list must be inactive.
struct MatchCase {
    const char* name;
    const char* device;  // keys of device 05:00.0
    int error;           // 0: usable
    std::vector<int> memorySpaces, ioSpaces;
};

// Prefixes the keys with the section header and id line of 05:00.0, so a row lists only BARs,
// config items, interrupts and register behaviour; an empty string gives a card with nothing but
// its id.
std::string Describe(const char* keys) { return std::string("[05:00.0]\nid = 1234:0001\n") + keys; }

}  // namespace

TEST(PlxCardCheck, BarMatchingAndItsFailures) {
    // Config items use the standard PCI layout at offset 0x10, so "01 e0 00 00" is an I/O BAR at
    // e000; the memory item in the rows with error 7 is one that no listed BAR holds as memory.
    const MatchCase cases[] = {
        {"32-bit memory BAR", "bar0 = mem32 fe000000 1000\n", 0, {0}, {}},
        {"prefetchable flag is cleared before comparing", "bar1 = mem32 f8000000 1000000 prefetch\n", 0, {1}, {}},
        {"above 4 GB alone never matches", "bar0 = mem64 3800000000 1000\n", 7, {}, {}},
        {"above 4 GB beside one below",
         "bar0 = mem64 fd000000 4000\nbar2 = mem64 3800000000 10000000 prefetch\n",
         0,
         {0},
         {}},
        {"I/O BAR clears 2 low bits, not 4", "bar5 = io d028 8\n", 0, {}, {5}},
        {"I/O only, no interrupt, nothing matches: still usable",
         "bar0 = io d000 20\nconfig = 10: 01 e0 00 00\n",
         0,
         {},
         {}},
        {"memory item the BARs do not hold", "bar0 = mem32 fe000000 1000\nconfig = 10: 00 00 00 fd\n", 7, {}, {}},
        {"memory item against an I/O BAR of the same address",
         "bar0 = mem32 e000 1000\nconfig = 10: 01 e0 00 00\n",
         7,
         {},
         {}},
        {"second interrupt", "bar0 = io d000 20\nirq = 5\nirq = 6\n", 6, {}, {}},
        {"resources not locked", "bar0 = io d000 20\nregister = nolock\n", 5, {}, {}},
        {"registration refused", "bar0 = io d000 20\nregister = refuse\n", 9, {}, {}},
        {"no resources at all", "", 0, {}, {}},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bus per row, so no row sees handles or errors left over from the row before.
        PlxTestBus bus(Describe(c.device));
        ASSERT_TRUE(bus.Open());
        // Twice: a failed check after registering must unregister, or the second would be refused.
        for (int round = 0; round < 2; ++round) {
            // A new context each round, filled by Card from the card information answer, so round
            // two starts from the same resource list as round one.
            P9080CardContext card = bus.Card(5, 0, 0);
            EXPECT_EQ(P9080_CardIsUsable(card), c.error == 0);
            // Taking the error also resets it to 0, so round two shows only the code from its own
            // check.
            EXPECT_EQ(TakeP9080LastError(), c.error);
            // Failing rows check only the code; the address spaces are checked only for usable
            // cards.
            if (c.error != 0) continue;
            for (int j = 0; j < plx::kP9080AddressSpaceCount; ++j) {
                const bool memory = std::find(c.memorySpaces.begin(), c.memorySpaces.end(), j) != c.memorySpaces.end();
                const bool io = std::find(c.ioSpaces.begin(), c.ioSpaces.end(), j) != c.ioSpaces.end();
                // Each space must be active exactly when a list names it; in "above 4 GB beside
                // one below" only space 0 is active, and the BAR above 4 GB leaves space 2
                // inactive.
                EXPECT_EQ(card.spaces[j].active, memory || io) << "space " << j;
                if (memory || io) {
                    // The kind is checked only for active spaces; the code here asserts nothing
                    // about an inactive space's isMemory.
                    EXPECT_EQ(card.spaces[j].isMemory, memory) << "space " << j;
                }
            }
        }
    }
}

TEST(PlxCardCheck, FailureTextsAndLogLines) {
    struct Case {
        const char* keys;
        int error;
        const char* lastText;
        const char* logLine;
        int logCode;
    };
    const Case cases[] = {
        {"bar0 = io d000 20\nregister = refuse\n", 9, "P9080_CardIsUsable->Failed Card Register.\n",
         "[QelPlxGenDriverUnit.cpp:293 P9080_CardIsUsable()] Failed Registering Card. Error is 0x20000005  "
         "Insufficient resources",
         0x20000005},
        {"bar0 = io d000 20\nregister = nolock\n", 5, "P9080_CardIsUsable->Failed locking device.\n",
         "[QelPlxGenDriverUnit.cpp:304 P9080_CardIsUsable()] Failed Locking Card. Error is 0x00000000  Success", 0},
        {"bar0 = io d000 20\nirq = 5\nirq = 6\n", 6,
         "P9080_CardIsUsable->Card does not have all items (Interrupt) expected for the card\n",
         "[QelPlxGenDriverUnit.cpp:315 P9080_CardIsUsable()] Failed Doesnt have all items (interrupt). Error is "
         "0x00000000  Success",
         0},
        {"bar0 = mem64 3800000000 1000\n", 7,
         "P9080_CardIsUsable->Card does not have all items (Addr Space) expected for the card\n",
         "[QelPlxGenDriverUnit.cpp:315 P9080_CardIsUsable()] Failed Doesnt have all items (interrupt). Error is "
         "0x00000000  Success",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastText);
        // The capture is made before the bus is opened, so it also holds the line this check
        // writes.
        windriver::LogCapture log;
        PlxTestBus bus(Describe(c.keys));
        ASSERT_TRUE(bus.Open());
        P9080CardContext card = bus.Card(5, 0, 0);
        EXPECT_FALSE(P9080_CardIsUsable(card));
        // Read directly rather than taken, so the code is not reset here.
        EXPECT_EQ(P9080LastError, c.error);
        EXPECT_EQ(P9080LastErrorText, c.lastText);
        // Find gives the captured line holding that function tag as a pair of text and code; the
        // refused registration carries the driver's code, the other rows carry 0.
        const auto* line = log.Find("P9080_CardIsUsable()");
        ASSERT_TRUE(line);
        EXPECT_EQ(line->first, c.logLine);
        EXPECT_EQ(line->second, c.logCode);
    }
    // The texts are looked up by code alone, without any check having run.
    EXPECT_EQ(plx::P9080ErrorText(5), "Failed locking the device..should have been shared but not on open");
    EXPECT_EQ(plx::P9080ErrorText(9), "The WD_CardRegister() failed");
    EXPECT_EQ(plx::P9080ErrorText(0), "None");
    EXPECT_EQ(plx::P9080ErrorText(10), "");
}

TEST(PlxCardCheck, LastErrorIsTakenOnceAndHandleFailureIsError1) {
    // A factory that returns no device makes the next open fail inside P9080_GetJungoHandle.
    windriver::SetWinDriverDeviceFactory([]() -> std::unique_ptr<windriver::WinDriverDevice> { return nullptr; });
    // Closing the shared handle forces the next call to open again through the factory above.
    CloseWinDriverDevice(WinDriverHandle, 1);
    EXPECT_EQ(P9080_GetJungoHandle(), windriver::kInvalidWinDriverHandle);
    EXPECT_EQ(P9080LastErrorText, "P9080_GetJungoHandle() Failed opening WinDriver device\n");
    EXPECT_EQ(TakeP9080LastError(), 1);
    // A second take gives 0, so a code is reported once only.
    EXPECT_EQ(TakeP9080LastError(), 0);
    // Clears the failing factory before the bus below is opened.
    windriver::SetWinDriverDeviceFactory(nullptr);

    PlxTestBus bus("[00:00.0]\nid = 8086:1237\n");
    ASSERT_TRUE(bus.Open());
    // A successful open clears the text and the code left by the failed open above.
    EXPECT_EQ(P9080LastErrorText, "") << "a successful handle clears the text";
    EXPECT_EQ(P9080LastError, 0);
}

namespace {

// Answers configuration reads with byte i = i + 1 and always writes four bytes, so the
// library's own masking is what the caller sees.
class ConfigRecorder : public windriver::WinDriverDevice {
public:
    // Version requests get status 0; any other code, or a request of the wrong size, gets the
    // error status.
    std::uint32_t Control(std::uint32_t code, void* record, std::uint32_t size) override {
        if (code == windriver::kWinDriverCodeVersion) return 0;
        if (code != windriver::kWinDriverCodePciConfig || size != sizeof(windriver::WinDriverConfigRequest))
            return windriver::kWinDriverStatusError;
        auto* r = static_cast<windriver::WinDriverConfigRequest*>(record);
        // Each request's offset and byte count are recorded, so the caller can see what
        // ReadConfigRegister asked for.
        offsets.push_back(r->offset);
        counts.push_back(r->byteCount);
        // The buffer is resolved for four bytes whatever byteCount says, so any narrower value
        // comes from the library's own masking.
        auto* out = static_cast<std::uint8_t*>(windriver::WinDriverUserBuffer::Resolve(r->buffer, 4));
        if (!out) return windriver::kWinDriverStatusInvalidParameter;
        // Byte i is offset + i + 1: offset 16 fills 11 12 13 14, which reads little-endian as
        // 0x14131211.
        for (std::uint32_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(r->offset + i + 1);
        return 0;
    }
    // One entry per request; the caller clears both lists before each read.
    std::vector<std::uint32_t> offsets, counts;
};

}  // namespace

TEST(PlxCardCheck, ReadConfigRegisterReadsOneStandardField) {
    ConfigRecorder* recorder = nullptr;
    windriver::SetWinDriverDeviceFactory([&recorder] {
        auto device = std::make_unique<ConfigRecorder>();
        recorder = device.get();
        return device;
    });
    // Closes the shared handle so the open below goes through the recorder factory.
    CloseWinDriverDevice(WinDriverHandle, 1);
    P9080CardContext card;
    // Only the handle is set; no bus location is needed for configuration reads here.
    card.deviceHandle = OpenWinDriverDevice();
    ASSERT_NE(card.deviceHandle, windriver::kInvalidWinDriverHandle);

    struct Case {
        int offset;
        std::uint32_t readOffset, count, value;
    };
    // Offsets 2, 46 and 63 read two bytes, 8, 15 and 62 read one, and 9 reads three (0x0C0B0A);
    // offsets 5 and 52 become a two-byte read at offset 0, giving 0x0201.
    const Case cases[] = {
        {0, 0, 4, 0x04030201}, {16, 16, 4, 0x14131211}, {48, 48, 4, 0x34333231}, {2, 2, 2, 0x0403},
        {46, 46, 2, 0x302F},   {63, 63, 2, 0x4140},     {8, 8, 1, 0x09},         {15, 15, 1, 0x10},
        {62, 62, 1, 0x3F},     {9, 9, 3, 0x0C0B0A},     {5, 0, 2, 0x0201},       {52, 0, 2, 0x0201},
    };
    for (const Case& c : cases) {
        recorder->offsets.clear();
        recorder->counts.clear();
        EXPECT_EQ(ReadConfigRegister(card, c.offset), c.value) << c.offset;
        // Every call must make exactly one request.
        ASSERT_EQ(recorder->offsets.size(), 1u);
        EXPECT_EQ(recorder->offsets[0], c.readOffset) << c.offset;
        EXPECT_EQ(recorder->counts[0], c.count) << c.offset;
    }
    recorder->offsets.clear();
    recorder->counts.clear();
    // Dword 11 is read at offset 44 (11 × 4) as four bytes 2D 2E 2F 30, which gives 0x302F2E2D.
    EXPECT_EQ(ReadConfigDword(card, 11), 0x302F2E2Du);
    EXPECT_EQ(recorder->offsets, std::vector<std::uint32_t>{44});
    EXPECT_EQ(recorder->counts, std::vector<std::uint32_t>{4});
    // The handle is closed while the recorder still exists, then the factory is reset.
    CloseWinDriverDevice(WinDriverHandle, 1);
    windriver::SetWinDriverDeviceFactory(nullptr);
}

TEST(PlxCardCheck, InactiveSpacesAreNeverTouched) {
    // Two cards on bus 3; the one at slot 1 refuses registration.
    PlxTestBus bus("[03:00.0]\nplx = 9056\nbar0 = mem32 febfe000 200\nbar1 = io e000 100\n"
                   "[03:01.0]\nplx = 9080\nbar0 = mem32 febff000 100\nbar1 = io e100 100\nregister = refuse\n");
    ASSERT_TRUE(bus.Open());
    // One context reused from a usable card to a refused one, as a sniff does.
    P9080CardContext card = bus.Card(3, 0, 0);
    ASSERT_TRUE(P9080_CardIsUsable(card));
    ASSERT_TRUE(card.spaces[1].active);
    // Only the card information and the slot are switched to the second card; the spaces from the
    // first check stay in the context.
    card.registration.card = bus.Card(3, 1, 0).registration.card;
    card.slot = 1;
    EXPECT_FALSE(P9080_CardIsUsable(card));
    // A refused check must clear every space, not only those the new card lacks.
    for (const P9080AddressSpace& s : card.spaces) EXPECT_FALSE(s.active) << "left over from the previous card";

    std::uint8_t value = 0x55;
    // A transfer on an inactive space returns 0 and leaves the caller's buffer untouched.
    EXPECT_EQ(TransferSpace(card, 1, 0x72, true, &value, 1, 0), 0u);
    EXPECT_EQ(value, 0x55) << "no request for an inactive space";
    EXPECT_EQ(ReadSpaceByte(card, 1, 0x72), 0);
    EXPECT_EQ(ReadSpaceByte(card, 7, 0x72), 0) << "a space number out of range";
    EXPECT_EQ(card.failedTransfers, 2);
}
