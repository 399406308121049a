#pragma once
// Card library for PCI cards built around the PLX 9080 family of bridge chips, on top
// of the driver request layer: getting the driver handle, the card check (register,
// match resources to BARs, unregister), configuration reads, single-byte access to an
// address space, the serial EEPROM behind the chip, and the last-error code and text.
#include <cstdint>
#include <string>

#include "windriver/WinDriverAccess.h"

namespace plx {

struct P9080AddressSpace {
    bool active = false;
    bool isMemory = false;
    int itemIndex = -1;  // resource item matched to this BAR
};

inline constexpr int kP9080AddressSpaceCount = 6;

// One card being examined; the caller fills the location and the resource list.
struct P9080CardContext {
    windriver::WinDriverHandleValue deviceHandle = windriver::kInvalidWinDriverHandle;
    std::uint32_t bus = 0;
    std::uint32_t slot = 0;
    std::uint32_t function = 0;
    windriver::WinDriverCardRegistration registration{};
    P9080AddressSpace spaces[kP9080AddressSpaceCount]{};
    std::uint32_t interruptHandle = 0;

    // Added for callers that must not pass unread data off as read:
    std::uint32_t lastConfigStatus = 0;  // driver status of the last configuration read
    int failedTransfers = 0;             // byte accesses that did not reach the card
    // The driver's reason when it refused registration by design (a live bus, where the
    // kernel's drivers own the cards): not a device failure, so no failure code.
    std::string refusalReason;
};

// Error codes 0..9 and their texts.
inline constexpr int kP9080ErrorCount = 10;
extern const char* const kP9080ErrorTexts[kP9080ErrorCount];
// The code's text, or "" outside 0..9.
std::string P9080ErrorText(int code);

// Byte count ReadConfigRegister uses at `offset` (and the offset actually read).
int ConfigRegisterByteCount(int offset, int& readOffset);

// ---- Serial EEPROM behind the chip (control byte 0x6F and chip ID 0x72 of space 1) ----
// The control byte's bits are named in PlxControlByte.h; the read drives only the EEPROM
// lines (and the 9056's data-input enable), never the reload or reset bits.
inline constexpr std::uint32_t kP9080EepromControlOffset = 0x6F;
inline constexpr std::uint32_t kP9080ChipIdOffset = 0x72;

}  // namespace plx

extern int P9080LastError;
extern std::string P9080LastErrorText;  // each failure text ends in a line feed; at most 1,023 characters

// The device handle, or windriver::kInvalidWinDriverHandle ("none") with error 1.
windriver::WinDriverHandleValue P9080_GetJungoHandle();
// The last error, which is reset to 0 by reading it.
int TakeP9080LastError();

// Registers the card for the length of the check, matches its resources to its BARs
// (the address-space entries stay filled) and unregisters it.  Failure codes 5, 6, 7, 9;
// a refusal the driver explains (refusalReason) is false with code 0.
bool P9080_CardIsUsable(plx::P9080CardContext& context);
// reason: 6 (a second interrupt) or 7 (memory items but no active address space).
bool MapCardResources(plx::P9080CardContext& context, int& reason);

// Configuration double word i (offset 4 x i); the status goes to lastConfigStatus.
std::uint32_t ReadConfigDword(plx::P9080CardContext& context, int index);
// One standard configuration field by offset, masked to its byte count.
std::uint32_t ReadConfigRegister(plx::P9080CardContext& context, int offset);
// unit: 0 byte, 1 word, 2 double word.  0 without any request when the space is inactive.
std::uint32_t TransferSpace(plx::P9080CardContext& context, int space, std::uint32_t offset, bool read, void* data,
                            std::uint32_t byteCount, int unit);
// Byte access to an address space.  A space that is inactive, or a memory space the
// driver has not mapped, is not touched: the read gives 0 and failedTransfers grows.
std::uint8_t ReadSpaceByte(plx::P9080CardContext& context, int space, std::uint32_t offset);
void WriteSpaceByte(plx::P9080CardContext& context, int space, std::uint32_t offset, std::uint8_t value);

// Serial EEPROM: words 0..count-1.  True when every byte access reached the card; false means the
// words were not read (no access to space 1, or the driver refused it).
bool ReadEeprom(plx::P9080CardContext& context, int count, std::uint16_t* destination);
std::uint16_t ReadEepromWord(plx::P9080CardContext& context, int word);
void SendEepromCommand(plx::P9080CardContext& context, std::uint32_t address, std::uint16_t opcodeBits);
