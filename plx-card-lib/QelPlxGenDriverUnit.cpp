/*
 * Implements the PLX 9080 card library over driver requests made with WinDriverIoctl.
 * P9080_CardIsUsable registers the card, then MapCardResources matches each memory or I/O resource
 * item to a BAR by reading configuration registers, and the card is unregistered. Later byte
 * access through ReadSpaceByte and WriteSpaceByte goes through TransferSpace and is allowed only
 * for a space that mapping made active. The EEPROM read drives the control byte of space 1 bit by
 * bit: SendEepromCommand first, then one clocked read per bit. Failures set the global code and
 * text, and also the context's lastConfigStatus and failedTransfers counters.
 */
#include "plx/QelPlxGenDriverUnit.h"

#include <algorithm>
#include <cstring>

#include "inhouse/QelBorGenUnit.h"
#include "windriver/PlxControlByte.h"

namespace plx {

// The error code is the index into this table; this file sets codes 1, 5, 6, 7 and 9.
const char* const kP9080ErrorTexts[kP9080ErrorCount] = {
    "None",
    "Cant open windriver to get a handle, probably not registered",
    "Incorrect windriver version..probably bad install",
    "No cards found with matching device and vendor id",
    "Tried to open card number out of range of number of cards",
    "Failed locking the device..should have been shared but not on open",
    "Cant find interrupt and one supposed to be there",
    "A memory space is not active or correct (probably in dos mode)",
    "The subvendor does not match",
    "The WD_CardRegister() failed",
};

// Codes below 0 or from 10 up give "" instead of reading outside the table.
std::string P9080ErrorText(int code) { return code >= 0 && code < kP9080ErrorCount ? kP9080ErrorTexts[code] : ""; }

}  // namespace plx

int P9080LastError = 0;
std::string P9080LastErrorText;

namespace {

using plx::P9080AddressSpace;
using plx::P9080CardContext;

// Failure texts are cut to at most this many characters.
constexpr std::size_t kLastErrorTextLimit = 1023;  // the original's 1,024-character buffer

// Sets the code and the text together, so the two always describe the same failure.
void SetLastError(int code, const std::string& text) {
    P9080LastError = code;
    P9080LastErrorText = text.substr(0, kLastErrorTextLimit);
}

std::string StatusWithText(std::uint32_t status) {
    return FormatHex(status, 8, true) + "  " + WinDriverStatusText(status);
}

// The file and function names are fixed; line is the value each caller passes for its message.
void LogCardCheck(int line, const std::string& text, std::int32_t code) {
    LogWithSource("QelPlxGenDriverUnit.cpp", line, "P9080_CardIsUsable", text, code);
}

// Gives the resource item behind an address space, or nullptr when the space is outside 0..5,
// inactive, or its item index is outside both the list's itemCount and the driver's item limit.
// Every byte access checks this first.
const windriver::WinDriverResourceItem* SpaceItem(const P9080CardContext& context, int space) {
    if (space < 0 || space >= plx::kP9080AddressSpaceCount) return nullptr;
    const P9080AddressSpace& s = context.spaces[space];
    if (!s.active || s.itemIndex < 0 || s.itemIndex >= static_cast<int>(context.registration.card.itemCount) ||
        s.itemIndex >= windriver::kWinDriverMaxItems) {
        return nullptr;
    }
    return &context.registration.card.items[s.itemIndex];
}

}  // namespace

windriver::WinDriverHandleValue P9080_GetJungoHandle() {
    // Cleared first so that a successful open leaves code 0.
    P9080LastError = 0;
    P9080LastErrorText.clear();
    const windriver::WinDriverHandleValue handle = OpenWinDriverDevice();
    if (handle != windriver::kInvalidWinDriverHandle) return handle;
    SetLastError(1, "P9080_GetJungoHandle() Failed opening WinDriver device\n");
    return windriver::kInvalidWinDriverHandle;
}

// Reading the code also clears it, so a second call gives 0 until the next failure.
int TakeP9080LastError() {
    const int code = P9080LastError;
    P9080LastError = 0;
    return code;
}

bool P9080_CardIsUsable(P9080CardContext& context) {
    P9080LastError = 0;
    // One context serves card after card: a check that fails before the resource
    // mapping must not leave the previous card's address spaces active.
    for (P9080AddressSpace& s : context.spaces) s = P9080AddressSpace{};
    context.interruptHandle = 0;
    context.refusalReason.clear();
    windriver::WinDriverCardRegistration& r = context.registration;
    r.checkLockOnly = 0;
    // Clearing the description means a nonempty description after the call can only come from the
    // driver, never from the previous card.
    std::memset(r.description, 0, sizeof r.description);
    const std::uint32_t status =
        WinDriverIoctl(windriver::kWinDriverCodeCardRegister, context.deviceHandle, &r, sizeof r);
    if (status != 0 && r.description[0] != '\0') {
        // Refused by design, with the reason: the caller says so instead of a failure.
        context.refusalReason.assign(r.description, strnlen(r.description, sizeof r.description));
        return false;
    }
    // Without a reason from the driver, a nonzero status is failure 9.
    if (status != 0) {
        LogCardCheck(293, "Failed Registering Card. Error is " + StatusWithText(status),
                     static_cast<std::int32_t>(status));
        SetLastError(9, "P9080_CardIsUsable->Failed Card Register.\n");
        return false;
    }
    // The status is 0 here, so the logged text is the text for status 0.
    if (r.cardHandle == 0) {
        LogCardCheck(304, "Failed Locking Card. Error is " + StatusWithText(status), 0);
        SetLastError(5, "P9080_CardIsUsable->Failed locking device.\n");
        return false;
    }
    int reason = 0;
    if (!MapCardResources(context, reason)) {
        // The same words for both reasons, as the log has always had them.
        LogCardCheck(315, "Failed Doesnt have all items (interrupt). Error is " + StatusWithText(status), 0);
        // MapCardResources sets reason to 6 for a second interrupt or 7 for an unmatched memory
        // card; that value becomes the error code.
        SetLastError(reason,
                     reason == 6
                         ? "P9080_CardIsUsable->Card does not have all items (Interrupt) expected for the card\n"
                         : "P9080_CardIsUsable->Card does not have all items (Addr Space) expected for the card\n");
        // The card is unregistered on a mapping failure as well as on success. Register failures 9
        // and 5 send no unregister request.
        WinDriverIoctl(windriver::kWinDriverCodeCardUnregister, context.deviceHandle, &r, sizeof r);
        return false;
    }
    WinDriverIoctl(windriver::kWinDriverCodeCardUnregister, context.deviceHandle, &r, sizeof r);
    return true;
}

// Clears every address space and the interrupt handle, then walks at most kWinDriverMaxItems
// items. The first item whose kind and 32-bit base match an inactive BAR claims it, so two items
// with the same address take two BARs in order.
bool MapCardResources(P9080CardContext& context, int& reason) {
    for (P9080AddressSpace& s : context.spaces) s = P9080AddressSpace{};
    context.interruptHandle = 0;
    reason = 0;
    bool memorySeen = false;
    const windriver::WinDriverResourceList& list = context.registration.card;
    const int count = static_cast<int>(std::min<std::uint32_t>(list.itemCount, windriver::kWinDriverMaxItems));
    for (int i = 0; i < count; ++i) {
        const windriver::WinDriverResourceItem& item = list.items[i];
        if (item.type == windriver::kWinDriverItemInterrupt) {
            // Only a second interrupt while a nonzero handle is already stored fails, with reason
            // 6.
            if (context.interruptHandle != 0) {
                reason = 6;
                return false;
            }
            context.interruptHandle = item.InterruptHandle();
            continue;
        }
        if (item.type != windriver::kWinDriverItemMemory && item.type != windriver::kWinDriverItemIo) continue;
        const bool isMemory = item.type == windriver::kWinDriverItemMemory;
        if (isMemory) memorySeen = true;
        // A BAR only ever holds a 32-bit address here: anything above 4 GB cannot match.
        if ((item.address >> 32) != 0) continue;
        const auto low = static_cast<std::uint32_t>(item.address);
        for (int j = 0; j < plx::kP9080AddressSpaceCount; ++j) {
            if (context.spaces[j].active) continue;
            // BAR j sits at configuration offset 16 + 4j, so BARs 0..5 are read at 16..36.
            const std::uint32_t bar = ReadConfigRegister(context, 16 + 4 * j);
            // Bit 0 set marks an I/O BAR; a BAR whose kind differs from the item's kind is
            // skipped.
            const bool ioBar = (bar & 1) != 0;
            if (ioBar == isMemory) continue;
            // The flag bits are masked off before comparing. For example, a memory BAR reading
            // 0xE0001008 has base 0xE0001000 and matches an item at that address.
            const std::uint32_t base = ioBar ? (bar & ~0x3u) : (bar & ~0xFu);
            if (base != low) continue;
            context.spaces[j] = P9080AddressSpace{true, isMemory, i};
            break;
        }
    }
    // A card with no memory item passes even if nothing matched. With a memory item, at least one
    // active space of either kind is needed, else reason 7.
    if (!memorySeen) return true;
    for (const P9080AddressSpace& s : context.spaces) {
        if (s.active) return true;
    }
    reason = 7;
    return false;
}

namespace plx {

// Gives the width in bytes of a configuration field by its offset: 4 for offset 0 and the BAR
// offsets, 2, 1 or 3 for the smaller fields. Any other offset reads 2 bytes at offset 0 instead.
int ConfigRegisterByteCount(int offset, int& readOffset) {
    readOffset = offset;
    switch (offset) {
    case 0:
    case 16:
    case 20:
    case 24:
    case 28:
    case 32:
    case 36:
    case 40:
    case 44:
    case 48: return 4;
    case 2:
    case 4:
    case 6:
    case 46:
    case 63: return 2;
    case 8:
    case 12:
    case 13:
    case 14:
    case 15:
    case 60:
    case 61:
    case 62: return 1;
    case 9: return 3;
    default: readOffset = 0; return 2;
    }
}

}  // namespace plx

namespace {

std::uint32_t ConfigRead(P9080CardContext& context, std::uint32_t offset, std::uint32_t byteCount) {
    // The result starts at 0 and is returned whatever the status, so callers tell a failed read
    // from a real 0 by lastConfigStatus.
    std::uint32_t result = 0;
    windriver::WinDriverUserBuffer buffer(&result, sizeof result);
    windriver::WinDriverConfigRequest request{};
    request.location = {context.bus, context.slot, context.function};
    request.buffer = buffer.Token();
    request.offset = offset;
    request.byteCount = byteCount;
    request.readFlag = 1;
    context.lastConfigStatus =
        WinDriverIoctl(windriver::kWinDriverCodePciConfig, context.deviceHandle, &request, sizeof request);
    return result;
}

}  // namespace

std::uint32_t ReadConfigDword(P9080CardContext& context, int index) {
    // Double word 3, for example, is read at offset 12.
    return ConfigRead(context, 4u * static_cast<std::uint32_t>(index), 4);
}

std::uint32_t ReadConfigRegister(P9080CardContext& context, int offset) {
    int readOffset = 0;
    const int bytes = plx::ConfigRegisterByteCount(offset, readOffset);
    const std::uint32_t value = ConfigRead(context, static_cast<std::uint32_t>(readOffset), bytes);
    // Three bytes are masked with 0xFFFFFF. Four bytes are returned whole, since shifting 1u by 32
    // bits would be undefined.
    return bytes == 4 ? value : value & ((1u << (8 * bytes)) - 1);
}

std::uint32_t TransferSpace(P9080CardContext& context, int space, std::uint32_t offset, bool read, void* data,
                            std::uint32_t byteCount, int unit) {
    const windriver::WinDriverResourceItem* item = SpaceItem(context, space);
    // A unit outside 0..2 also returns 0 and sends no request.
    if (!item || unit < 0 || unit > 2) return 0;
    const bool memory = context.spaces[space].isMemory;
    // The row is chosen by the bool memory (0 for I/O, 1 for memory) and the column by unit; read
    // and write use separate tables.
    static constexpr std::uint32_t kReadCommands[2][3] = {{20, 21, 22}, {40, 41, 42}};
    static constexpr std::uint32_t kWriteCommands[2][3] = {{23, 24, 25}, {43, 44, 45}};
    windriver::WinDriverTransferRequest request{};
    // A memory space is addressed through the item's transferAddress, an I/O space through its bus
    // address; offset is added to either.
    request.address = (memory ? item->transferAddress : item->address) + offset;
    request.command = read ? kReadCommands[memory][unit] : kWriteCommands[memory][unit];
    request.byteCount = byteCount;
    request.autoIncrement = 1;
    request.options = 0;
    windriver::WinDriverUserBuffer buffer(data, byteCount);
    request.buffer = buffer.Token();
    return WinDriverIoctl(windriver::kWinDriverCodeTransfer, context.deviceHandle, &request, sizeof request);
}

std::uint8_t ReadSpaceByte(P9080CardContext& context, int space, std::uint32_t offset) {
    if (!SpaceItem(context, space)) {
        ++context.failedTransfers;
        return 0;
    }
    // The direct path would dereference the driver's user-space address.  A 4-byte field
    // cannot hold a pointer of this process and the emulated driver maps nothing, so the
    // access is refused rather than touching an address that is not ours.
    if (context.spaces[space].isMemory) {
        ++context.failedTransfers;
        return 0;
    }
    std::uint8_t value = 0;
    // Only an active I/O space gets here: a single byte with unit 0, and any nonzero driver status
    // counts as a failed access.
    if (TransferSpace(context, space, offset, true, &value, 1, 0) != 0) {
        ++context.failedTransfers;
        return 0;
    }
    return value;
}

void WriteSpaceByte(P9080CardContext& context, int space, std::uint32_t offset, std::uint8_t value) {
    if (!SpaceItem(context, space)) {
        ++context.failedTransfers;
        return;
    }
    if (context.spaces[space].isMemory) {  // not mapped: see ReadSpaceByte
        ++context.failedTransfers;
        return;
    }
    // A refused or failed write leaves no value; only failedTransfers shows it.
    if (TransferSpace(context, space, offset, false, &value, 1, 0) != 0) ++context.failedTransfers;
}

bool ReadEeprom(P9080CardContext& context, int count, std::uint16_t* destination) {
    // Success is judged by whether failedTransfers grew over the whole loop, not word by word.
    // destination must hold count words, and a count of 0 or less reads nothing and returns true.
    const int failedBefore = context.failedTransfers;
    for (int w = 0; w < count; ++w) destination[w] = ReadEepromWord(context, w);
    return context.failedTransfers == failedBefore;
}

namespace {

// The EEPROM control byte is at 0x6F of address space 1.
std::uint8_t ReadControl(P9080CardContext& context) {
    return ReadSpaceByte(context, 1, plx::kP9080EepromControlOffset);
}
void WriteControl(P9080CardContext& context, std::uint32_t value) {
    WriteSpaceByte(context, 1, plx::kP9080EepromControlOffset, static_cast<std::uint8_t>(value));
}

}  // namespace

std::uint16_t ReadEepromWord(P9080CardContext& context, int word) {
    namespace ctl = plxcontrol;
    // 0x80 is the 9056's data-input enable, turned on for the data phase.
    constexpr std::uint32_t kDataPhase = ctl::kDataInputEnable9056 | ctl::kChipSelect;
    // Each command sends the even address and reads a 32-bit pair. An even word stops after 16
    // bits; an odd word clocks all 32 and the cast keeps the last 16. For example, word 5 sends
    // address 4 and returns the second half.
    const int bits = (word & 1) ? 32 : 16;
    SendEepromCommand(context, static_cast<std::uint32_t>(word) & ~1u, 0xC000);
    WriteControl(context, kDataPhase);
    // Unsigned: 32 doublings of a signed int would overflow when the even word has bit 15 set.
    std::uint32_t result = 0;
    for (int i = 0; i < bits; ++i) {
        result <<= 1;
        // Raising the clock while keeping chip select makes the EEPROM present its next bit.
        WriteControl(context, ReadControl(context) | ctl::kChipSelect | ctl::kClock);
        const std::uint8_t b = ReadControl(context);
        if (b & ctl::kDataFromEeprom) result += 1;
        // Writing back only the data-phase bits drops the clock before the next bit.
        WriteControl(context, b & kDataPhase);
    }
    // Keeping only the data-input enable bit drops chip select and ends the read.
    WriteControl(context, ReadControl(context) & ctl::kDataInputEnable9056);
    return static_cast<std::uint16_t>(result);
}

void SendEepromCommand(P9080CardContext& context, std::uint32_t address, std::uint16_t opcodeBits) {
    namespace ctl = plxcontrol;
    // A chip ID of 0x56 at 0x72 means 11 bits are clocked out; any other ID means 9.
    const int n = ReadSpaceByte(context, 1, plx::kP9080ChipIdOffset) == 0x56 ? 11 : 9;
    // The address is shifted to sit just below the two opcode bits and masked to 0x1FFF. For
    // example, with n = 9 and address 4, 4 << 7 = 0x200, and with 0xC000 this gives 0xC200, sent
    // from bit 15 as 1 1 0 0 0 0 1 0 0.
    std::uint16_t command = static_cast<std::uint16_t>(((address << (16 - n)) & 0x1FFF) | opcodeBits);
    // Chip select is first dropped, keeping only the data-input enable, and then raised, so the
    // command starts on a fresh select.
    WriteControl(context, ReadControl(context) & ctl::kDataInputEnable9056);
    WriteControl(context, ReadControl(context) | ctl::kChipSelect);
    const std::uint32_t cs = ReadControl(context) & ctl::kChipSelect;
    for (int i = 0; i < n; ++i) {
        // Each bit is set on the data line with the clock low, then the clock is pulsed high and
        // low; shifting the command left brings the next bit to bit 15.
        const std::uint32_t v = cs + ((command & 0x8000) ? ctl::kDataToEeprom : 0u);
        WriteControl(context, v);
        WriteControl(context, v | ctl::kClock);
        WriteControl(context, v);
        command = static_cast<std::uint16_t>(command << 1);
    }
}
