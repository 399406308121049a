#pragma once
// Control codes, status codes and request records exchanged with the PCI driver.
// Every record is raw little-endian memory with the layout of a 32-bit process, so
// sizes and offsets are pinned below; a field added by mistake breaks the build.
#include <cstddef>
#include <cstdint>

namespace windriver {

// ---- Control codes -----------------------------------------------------------------
inline constexpr std::uint32_t kWinDriverCodeVersion = 0x95383443;
inline constexpr std::uint32_t kWinDriverCodePciScan = 0x953837EB;
inline constexpr std::uint32_t kWinDriverCodePciCardInfo = 0x953837A3;
inline constexpr std::uint32_t kWinDriverCodePciConfig = 0x9538346B;
inline constexpr std::uint32_t kWinDriverCodeCardRegister = 0x9538379B;
inline constexpr std::uint32_t kWinDriverCodeCardUnregister = 0x9538379F;
inline constexpr std::uint32_t kWinDriverCodeTransfer = 0x95383633;

// ---- Driver statuses (the ones this system produces or tests for) -------------------
inline constexpr std::uint32_t kWinDriverStatusSuccess = 0x00000000;
inline constexpr std::uint32_t kWinDriverStatusInvalidDriverHandle = 0xFFFFFFFF;
inline constexpr std::uint32_t kWinDriverStatusError = 0x20000000;  // also: the driver wrote nothing
inline constexpr std::uint32_t kWinDriverStatusInvalidHandle = 0x20000001;
inline constexpr std::uint32_t kWinDriverStatusInsufficientResources = 0x20000005;
inline constexpr std::uint32_t kWinDriverStatusResourceOverlap = 0x2000000E;
inline constexpr std::uint32_t kWinDriverStatusDeviceNotFound = 0x2000000F;
inline constexpr std::uint32_t kWinDriverStatusNoResources = 0x20000019;
inline constexpr std::uint32_t kWinDriverStatusInvalidParameter = 0x2000001B;

// ---- Resource items ----------------------------------------------------------------
inline constexpr std::uint32_t kWinDriverItemInterrupt = 1;
inline constexpr std::uint32_t kWinDriverItemMemory = 2;
inline constexpr std::uint32_t kWinDriverItemIo = 3;
inline constexpr int kWinDriverMaxItems = 20;

// One 56-byte item.  The meaning of the bytes at 8..39 depends on the type, so they are
// kept as raw fields and read through the accessors below.
#pragma pack(push, 1)
struct WinDriverResourceItem {
    std::uint32_t type;  // 1 interrupt, 2 memory, 3 I/O
    std::uint32_t reserved4;
    std::uint64_t address;          // memory: bus address; I/O: port; interrupt: number (low 4 bytes)
    std::uint64_t length;           // memory: length; I/O: length (low 4) + BAR (high 4); interrupt: handle (low 4)
    std::uint64_t transferAddress;  // memory only
    std::uint32_t userAddress;      // memory only: direct access address
    std::uint32_t memoryBar;        // memory only
    std::uint8_t reserved40[16];

    std::uint32_t IoLength() const { return static_cast<std::uint32_t>(length); }
    std::uint32_t IoBar() const { return static_cast<std::uint32_t>(length >> 32); }
    void SetIo(std::uint64_t port, std::uint32_t bytes, std::uint32_t bar) {
        address = port;
        length = (static_cast<std::uint64_t>(bar) << 32) | bytes;
    }
    std::uint32_t InterruptNumber() const { return static_cast<std::uint32_t>(address); }
    std::uint32_t InterruptHandle() const { return static_cast<std::uint32_t>(length); }
    void SetInterruptHandle(std::uint32_t handle) { length = (length & 0xFFFFFFFF00000000ull) | handle; }
};

struct WinDriverResourceList {
    std::uint32_t itemCount;  // at most 20
    std::uint32_t padding;
    WinDriverResourceItem items[kWinDriverMaxItems];
};

struct WinDriverVersionRequest {
    std::uint32_t version;  // major x 100 + minor
    char text[128];
};

inline constexpr int kWinDriverScanCapacity = 256;

struct WinDriverPciId {
    std::uint32_t vendorId;
    std::uint32_t deviceId;
};
struct WinDriverPciLocation {
    std::uint32_t bus;
    std::uint32_t slot;
    std::uint32_t function;
};

struct WinDriverPciScanRequest {
    std::uint32_t searchVendorId;
    std::uint32_t searchDeviceId;
    std::uint32_t deviceCount;
    WinDriverPciId ids[kWinDriverScanCapacity];
    WinDriverPciLocation locations[kWinDriverScanCapacity];
    std::uint32_t options;
};

struct WinDriverCardInfoRequest {
    WinDriverPciLocation location;
    std::uint32_t padding;
    WinDriverResourceList card;
};

// Buffer addresses are 4-byte fields: a 64-bit process cannot put a pointer there, so
// callers store a token from WinDriverUserBuffer (WinDriverUserBuffer.h) instead.
struct WinDriverConfigRequest {
    WinDriverPciLocation location;
    std::uint32_t buffer;  // token of the caller's data buffer
    std::uint32_t offset;
    std::uint32_t byteCount;
    std::uint32_t readFlag;  // 1 read
    std::uint32_t result;
};

struct WinDriverCardRegistration {
    WinDriverResourceList card;
    std::uint32_t checkLockOnly;
    std::uint32_t cardHandle;  // 0 after registering: the resources were not locked
    std::uint32_t options;
    char name[32];
    char description[100];
};

struct WinDriverTransferRequest {
    std::uint64_t address;
    std::uint32_t command;
    std::uint32_t byteCount;
    std::uint32_t autoIncrement;
    std::uint32_t options;
    std::uint32_t buffer;  // token of the caller's data buffer
    std::uint32_t reserved;
};
#pragma pack(pop)

// Transfer commands: direction, space and unit.
inline constexpr std::uint32_t kWinDriverReadIoByte = 20;
inline constexpr std::uint32_t kWinDriverReadIoWord = 21;
inline constexpr std::uint32_t kWinDriverReadIoDword = 22;
inline constexpr std::uint32_t kWinDriverWriteIoByte = 23;
inline constexpr std::uint32_t kWinDriverWriteIoWord = 24;
inline constexpr std::uint32_t kWinDriverWriteIoDword = 25;
inline constexpr std::uint32_t kWinDriverReadMemByte = 40;
inline constexpr std::uint32_t kWinDriverReadMemWord = 41;
inline constexpr std::uint32_t kWinDriverReadMemDword = 42;
inline constexpr std::uint32_t kWinDriverWriteMemByte = 43;
inline constexpr std::uint32_t kWinDriverWriteMemWord = 44;
inline constexpr std::uint32_t kWinDriverWriteMemDword = 45;

static_assert(sizeof(WinDriverResourceItem) == 56);
static_assert(offsetof(WinDriverResourceItem, address) == 8);
static_assert(offsetof(WinDriverResourceItem, length) == 16);
static_assert(offsetof(WinDriverResourceItem, transferAddress) == 24);
static_assert(offsetof(WinDriverResourceItem, userAddress) == 32);
static_assert(offsetof(WinDriverResourceItem, memoryBar) == 36);
static_assert(sizeof(WinDriverResourceList) == 1128);
static_assert(offsetof(WinDriverResourceList, items) == 8);
static_assert(sizeof(WinDriverVersionRequest) == 132);
static_assert(sizeof(WinDriverPciScanRequest) == 5136);
static_assert(offsetof(WinDriverPciScanRequest, deviceCount) == 8);
static_assert(offsetof(WinDriverPciScanRequest, ids) == 12);
static_assert(offsetof(WinDriverPciScanRequest, locations) == 2060);
static_assert(offsetof(WinDriverPciScanRequest, options) == 5132);
static_assert(sizeof(WinDriverCardInfoRequest) == 1144);
static_assert(offsetof(WinDriverCardInfoRequest, padding) == 12);
static_assert(offsetof(WinDriverCardInfoRequest, card) == 16);
static_assert(sizeof(WinDriverConfigRequest) == 32);
static_assert(offsetof(WinDriverConfigRequest, buffer) == 12);
static_assert(offsetof(WinDriverConfigRequest, offset) == 16);
static_assert(offsetof(WinDriverConfigRequest, byteCount) == 20);
static_assert(offsetof(WinDriverConfigRequest, readFlag) == 24);
static_assert(offsetof(WinDriverConfigRequest, result) == 28);
static_assert(sizeof(WinDriverCardRegistration) == 1272);
static_assert(offsetof(WinDriverCardRegistration, checkLockOnly) == 1128);
static_assert(offsetof(WinDriverCardRegistration, cardHandle) == 1132);
static_assert(offsetof(WinDriverCardRegistration, options) == 1136);
static_assert(offsetof(WinDriverCardRegistration, name) == 1140);
static_assert(offsetof(WinDriverCardRegistration, description) == 1172);
static_assert(sizeof(WinDriverTransferRequest) == 32);
static_assert(offsetof(WinDriverTransferRequest, command) == 8);
static_assert(offsetof(WinDriverTransferRequest, byteCount) == 12);
static_assert(offsetof(WinDriverTransferRequest, autoIncrement) == 16);
static_assert(offsetof(WinDriverTransferRequest, options) == 20);
static_assert(offsetof(WinDriverTransferRequest, buffer) == 24);
static_assert(offsetof(WinDriverTransferRequest, reserved) == 28);

}  // namespace windriver
