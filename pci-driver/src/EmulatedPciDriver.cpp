// Decodes the driver requests and hands them to the bus.  Records are checked for
// their exact size and buffer tokens against the byte counts, so a malformed request
// gets a status and never reaches memory it does not own.
#include <cstdio>
#include <cstring>

#include "pcidrv/PciBus.h"
#include "windriver/WinDriverUserBuffer.h"

namespace pcidrv {

namespace {

// Only an exact size match yields the typed record. Both a larger and a smaller record give
// nullptr, which every handler turns into InvalidParameter.
template <typename Record>
Record* As(void* record, std::uint32_t size) {
    return size == sizeof(Record) ? static_cast<Record*>(record) : nullptr;
}

}  // namespace

// The driver takes ownership of the bus. The log sink may be empty and is checked before use;
// OpenPciDriver constructs a driver only with a bus that opened.
EmulatedPciDriver::EmulatedPciDriver(std::unique_ptr<PciBus> bus, LogSink log)
    : bus_(std::move(bus)), log_(std::move(log)) {}

EmulatedPciDriver::~EmulatedPciDriver() = default;

const char* EmulatedPciDriver::BusName() const { return bus_->Name(); }

// A null record is refused before dispatch. Each handler then checks its own record size, and any
// code outside the seven requests is InvalidParameter.
std::uint32_t EmulatedPciDriver::Control(std::uint32_t code, void* record, std::uint32_t size) {
    if (record == nullptr) return windriver::kWinDriverStatusInvalidParameter;
    switch (code) {
    case windriver::kWinDriverCodeVersion: return Version(record, size);
    case windriver::kWinDriverCodePciScan: return Scan(record, size);
    case windriver::kWinDriverCodePciCardInfo: return CardInfo(record, size);
    case windriver::kWinDriverCodePciConfig: return Config(record, size);
    case windriver::kWinDriverCodeCardRegister: return Register(record, size);
    case windriver::kWinDriverCodeCardUnregister: return Unregister(record, size);
    case windriver::kWinDriverCodeTransfer: return Transfer(record, size);
    default: return windriver::kWinDriverStatusInvalidParameter;
    }
}

std::uint32_t EmulatedPciDriver::Version(void* record, std::uint32_t size) {
    auto* r = As<windriver::WinDriverVersionRequest>(record, size);
    if (!r) return windriver::kWinDriverStatusInvalidParameter;
    const std::uint32_t version = bus_->Version();
    r->version = version;
    // Version 1430 with the simulated bus gives "14.30 emulated PCI driver, simulated bus".
    // snprintf truncates to fit r->text.
    std::snprintf(r->text, sizeof r->text, "%u.%02u emulated PCI driver, %s bus", version / 100, version % 100,
                  bus_->Name());
    return windriver::kWinDriverStatusSuccess;
}

std::uint32_t EmulatedPciDriver::Scan(void* record, std::uint32_t size) {
    auto* r = As<windriver::WinDriverPciScanRequest>(record, size);
    if (!r) return windriver::kWinDriverStatusInvalidParameter;
    const std::vector<FoundDevice> found = bus_->Scan();
    std::uint32_t count = 0;
    std::uint32_t leftOut = 0;
    for (const FoundDevice& d : found) {
        // A search vendor of 0 matches every device. A nonzero vendor with device 0 matches any
        // device of that vendor, and both nonzero must match exactly. Order follows the bus's
        // list.
        if (r->searchVendorId != 0 &&
            (d.vendorId != r->searchVendorId || (r->searchDeviceId != 0 && d.deviceId != r->searchDeviceId))) {
            continue;
        }
        // Matches past the record's capacity are only counted, not written.
        if (count == windriver::kWinDriverScanCapacity) {
            ++leftOut;
            continue;
        }
        // ids and locations are parallel arrays filled at the same index.
        r->ids[count] = {d.vendorId, d.deviceId};
        r->locations[count] = {d.location.bus, d.location.slot, d.location.function};
        ++count;
    }
    // The true count, above the capacity when the record could not list them all, so the
    // caller can say how many were left out.
    r->deviceCount = count + leftOut;
    if (leftOut > 0 && log_) {
        log_("PCI scan: " + std::to_string(leftOut) + " devices beyond the first " +
                 std::to_string(windriver::kWinDriverScanCapacity) + " not listed",
             1);
    }
    return windriver::kWinDriverStatusSuccess;
}

std::uint32_t EmulatedPciDriver::CardInfo(void* record, std::uint32_t size) {
    auto* r = As<windriver::WinDriverCardInfoRequest>(record, size);
    if (!r) return windriver::kWinDriverStatusInvalidParameter;
    // The card is cleared first so that a failing Resources call leaves no items from an earlier
    // answer.
    r->card = {};
    return bus_->Resources({r->location.bus, r->location.slot, r->location.function}, r->card);
}

std::uint32_t EmulatedPciDriver::Config(void* record, std::uint32_t size) {
    auto* r = As<windriver::WinDriverConfigRequest>(record, size);
    if (!r) return windriver::kWinDriverStatusInvalidParameter;
    // The buffer token is resolved against the byte count; the result is null when it does not
    // resolve.
    auto* data = static_cast<std::uint8_t*>(windriver::WinDriverUserBuffer::Resolve(r->buffer, r->byteCount));
    std::uint32_t status = windriver::kWinDriverStatusInvalidParameter;
    // A zero byte count or an unresolved buffer stays InvalidParameter. A readFlag other than 1 is
    // a write and gets InsufficientResources without reaching the bus.
    if (data != nullptr && r->byteCount > 0) {
        // Configuration writes are not served on either bus.
        status = r->readFlag == 1 ? bus_->ReadConfig({r->location.bus, r->location.slot, r->location.function},
                                                     r->offset, r->byteCount, data)
                                  : windriver::kWinDriverStatusInsufficientResources;
    }
    // The status goes both into the record and to the caller.
    r->result = status;
    return status;
}

std::uint32_t EmulatedPciDriver::Register(void* record, std::uint32_t size) {
    auto* r = As<windriver::WinDriverCardRegistration>(record, size);
    // An item count above the maximum is refused before the bus sees the registration.
    if (!r || r->card.itemCount > windriver::kWinDriverMaxItems) return windriver::kWinDriverStatusInvalidParameter;
    return bus_->Register(*r);
}

std::uint32_t EmulatedPciDriver::Unregister(void* record, std::uint32_t size) {
    auto* r = As<windriver::WinDriverCardRegistration>(record, size);
    if (!r) return windriver::kWinDriverStatusInvalidParameter;
    return bus_->Unregister(*r);
}

std::uint32_t EmulatedPciDriver::Transfer(void* record, std::uint32_t size) {
    auto* r = As<windriver::WinDriverTransferRequest>(record, size);
    if (!r) return windriver::kWinDriverStatusInvalidParameter;
    // The count includes requests that are refused below for a bad command, length or buffer.
    ++transfers_;
    using D = ByteTransfer::Direction;
    using S = ByteTransfer::Space;
    ByteTransfer t;
    std::uint32_t first = 0;
    // Each group maps three commands to one direction and space; first is the group's byte
    // command.
    switch (r->command) {
    case windriver::kWinDriverReadIoByte:
    case windriver::kWinDriverReadIoWord:
    case windriver::kWinDriverReadIoDword:
        t.direction = D::Read, t.space = S::Io, first = windriver::kWinDriverReadIoByte;
        break;
    case windriver::kWinDriverWriteIoByte:
    case windriver::kWinDriverWriteIoWord:
    case windriver::kWinDriverWriteIoDword:
        t.direction = D::Write, t.space = S::Io, first = windriver::kWinDriverWriteIoByte;
        break;
    case windriver::kWinDriverReadMemByte:
    case windriver::kWinDriverReadMemWord:
    case windriver::kWinDriverReadMemDword:
        t.direction = D::Read, t.space = S::Memory, first = windriver::kWinDriverReadMemByte;
        break;
    case windriver::kWinDriverWriteMemByte:
    case windriver::kWinDriverWriteMemWord:
    case windriver::kWinDriverWriteMemDword:
        t.direction = D::Write, t.space = S::Memory, first = windriver::kWinDriverWriteMemByte;
        break;
    default: return windriver::kWinDriverStatusInvalidParameter;
    }
    // The word and dword commands follow the byte command by 1 and 2, giving units of 1, 2 or 4
    // bytes.
    t.unitBytes = 1u << (r->command - first);
    // The length must be a whole number of units: 8 bytes of dword is two units, while 6 is
    // refused.
    if (r->byteCount == 0 || r->byteCount % t.unitBytes != 0) return windriver::kWinDriverStatusInvalidParameter;
    t.data = static_cast<std::uint8_t*>(windriver::WinDriverUserBuffer::Resolve(r->buffer, r->byteCount));
    if (t.data == nullptr) return windriver::kWinDriverStatusInvalidParameter;
    t.address = r->address;
    t.byteCount = r->byteCount;
    // Any nonzero value turns auto-increment on.
    t.autoIncrement = r->autoIncrement != 0;
    return bus_->Transfer(t);
}

}  // namespace pcidrv
