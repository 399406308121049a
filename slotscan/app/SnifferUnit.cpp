/*
 * Fills the device table from one driver scan. For each listed function up to the table's
 * capacity, it fetches card info and runs the card check on one shared context, which is reset per
 * device. It then records the resources, reads every config double word into a read mask, derives
 * the subsystem IDs and, for the two bridge IDs, reads the serial EEPROM. Functions beyond
 * capacity go to leftOut with only their location and IDs. A single summary line is logged when
 * any device's config space was read only in part.
 */
#include "slotscan/SnifferUnit.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "inhouse/QelBorGenUnit.h"
#include "plx/QelPlxGenDriverUnit.h"

namespace {

using slotscan::EepromReadState;
using slotscan::kPciConfigDwords;
using slotscan::kPciEepromWords;
using slotscan::kPciScanLimit;
using slotscan::kPciTableCapacity;

// Subsystem IDs: double word 0x2C of a type-0 header; a bridge (type-1 header) carries them
// in its subsystem capability (ID 0x0D: vendor at +4, device at +6), when it has one.
void TakeSubsystemIds(PciDeviceRecord& r) {
    // Returns the config byte at offset, or -1 when its double word was not read. For example,
    // 0x0E is byte 2 of double word 3.
    auto byte = [&r](int offset) -> int {
        const int dword = offset / 4;
        if (!((r.configReadMask >> dword) & 1U)) return -1;
        return static_cast<int>((r.config[static_cast<size_t>(dword)] >> (8 * (offset % 4))) & 0xFF);
    };
    const int headerType = byte(0x0E);
    // Any header type other than 1 (the 0x80 multifunction bit masked off), or an unreadable one,
    // takes the IDs from double word 11. That word is zero when unread, since failed reads are
    // stored as 0.
    if (headerType < 0 || (headerType & 0x7F) != 1) {
        r.subVendorId = r.config[11] & 0xFFFF;
        r.subDeviceId = (r.config[11] >> 16) & 0xFFFF;
        return;
    }
    // A bridge starts as absent and changes only when the capability is found.
    r.subsystemAbsent = true;
    const int status = byte(0x06);
    // Bit 0x10 of the status byte at 0x06 says a capability list exists.
    if (status < 0 || !(status & 0x10)) return;  // no capability list
    int at = byte(0x34);
    // 48 steps at most: a looping list ends the walk instead of the sniff.
    for (int steps = 0; steps < 48 && at >= 0x40 && at <= 0xF8; ++steps) {
        at &= 0xFC;
        const int id = byte(at);
        if (id < 0) return;  // past what the driver let us read
        // The IDs sit in the double word after the capability header and are used only if that
        // word was read.
        if (id == 0x0D && ((r.configReadMask >> (at / 4 + 1)) & 1U)) {
            const uint32_t ids = r.config[static_cast<size_t>(at / 4 + 1)];
            r.subVendorId = ids & 0xFFFF;
            r.subDeviceId = (ids >> 16) & 0xFFFF;
            r.subsystemAbsent = false;
            return;
        }
        // The next pointer is the byte after the ID; a -1 from an unread word ends the loop
        // through the range test.
        at = byte(at + 1);
    }
}

bool IsPlxBridge(uint32_t vendor, uint32_t device) {
    return vendor == 0x10B5 && (device == 0x9056 || device == 0x9080);
}

// EEPROM words are reached through address space 1 (an I/O space on these chips).
EepromReadState ReadPlxEeprom(plx::P9080CardContext& context, PciDeviceRecord& r) {
    // Without an active space 1, a driver refusal is reported first, then a failed card check, and
    // otherwise the card is taken to lack BAR 1.
    if (!context.spaces[1].active) {
        if (!r.notRegisteredReason.empty()) return EepromReadState::NotRegistered;
        return r.failureCode != 0 ? EepromReadState::NoAddressSpace : EepromReadState::NoBar1;
    }
    if (context.spaces[1].isMemory) return EepromReadState::Bar1IsMemory;
    const bool ok = ReadEeprom(context, kPciEepromWords, r.eeprom.data());
    if (ok) return EepromReadState::Read;
    r.eeprom.fill(0);  // whatever came back is not the EEPROM's
    return EepromReadState::Refused;
}

}  // namespace

namespace slotscan {

// Copies driver resource items into the record by kind, in list order. Each interrupt item is
// counted and the last one's number is kept. Filling either the memory or the I/O arrays to
// kPciMaxRanges ends the whole walk, so later items of any kind are not seen.
void WalkResources(const windriver::WinDriverResourceList& list, PciDeviceRecord& r) {
    int m = 0, k = 0, n = 0;
    // The count comes from the driver: never read past the 20 items the list can hold.
    const int items = static_cast<int>(std::min<uint32_t>(list.itemCount, windriver::kWinDriverMaxItems));
    for (int i = 0; i < items; ++i) {
        const windriver::WinDriverResourceItem& item = list.items[i];
        if (item.type == windriver::kWinDriverItemMemory) {
            r.memLength[m] = item.length;
            r.memTransferAddress[m] = item.transferAddress;
            r.memUserAddress[m] = item.userAddress;
            r.memPhysicalAddress[m] = item.address;
            r.memBar[m] = item.memoryBar;
            if (++m == kPciMaxRanges) break;
        } else if (item.type == windriver::kWinDriverItemInterrupt) {
            r.interruptNumber = item.InterruptNumber();
            ++n;
        } else if (item.type == windriver::kWinDriverItemIo) {
            r.ioAddress[k] = item.address;
            r.ioLength[k] = item.IoLength();
            r.ioBar[k] = item.IoBar();
            if (++k == kPciMaxRanges) break;
        }
    }
    r.memCount = m;
    r.ioCount = k;
    r.intCount = n;
}

}  // namespace slotscan

void GetPciCardInfo(int /*capacity*/, PciDeviceTable& table) {
    auto context = std::make_unique<plx::P9080CardContext>();
    context->deviceHandle = P9080_GetJungoHandle();
    // Both the invalid handle and 0 count as no handle; the table is then left as it was.
    if (context->deviceHandle == windriver::kInvalidWinDriverHandle || context->deviceHandle == 0) {
        LogWithSource("SnifferUnit", 223, "GetPciCardInfo", "Could not get a WinDrvr Handle", 255);
        return;
    }

    auto scan = std::make_unique<windriver::WinDriverPciScanRequest>();
    // The request is zeroed before the scan, so fields the driver does not fill read as zero.
    std::memset(scan.get(), 0, sizeof *scan);
    WinDriverIoctl(windriver::kWinDriverCodePciScan, context->deviceHandle, scan.get(), sizeof *scan);
    // found is capped at the scan record's limit, so ids and locations are never indexed past it.
    int found = static_cast<int>(std::min<uint32_t>(scan->deviceCount, static_cast<uint32_t>(kPciScanLimit)));
    if (scan->deviceCount > static_cast<uint32_t>(kPciScanLimit))
        LogInfo("PCI scan reported " + std::to_string(scan->deviceCount) + " devices; its record lists only " +
                    std::to_string(kPciScanLimit),
                1, false);
    const int count = std::min(found, kPciTableCapacity);
    table.liveBus = windriver::WinDriverOnLiveBus();
    table.simulatedBus = windriver::WinDriverOnSimulatedBus();
    table.count = count;
    // Every function the scan counted, also those its record could not list.
    table.scanCount = static_cast<int>(std::min<uint32_t>(scan->deviceCount, 1u << 24));
    table.leftOut.clear();
    // Entries from count up to found are the ones the table cannot hold; each bus value is split
    // into bus (low 8 bits) and domain (the rest).
    for (int d = count; d < found; ++d)
        table.leftOut.push_back({scan->ids[d].vendorId, scan->ids[d].deviceId, scan->locations[d].bus & 0xFF,
                                 scan->locations[d].slot, scan->locations[d].function, scan->locations[d].bus >> 8});

    int partlyRead = 0;
    for (int d = 0; d < count; ++d) {
        PciDeviceRecord& r = table.records[static_cast<size_t>(d)];
        // Each record is reset first, so nothing from an earlier sniff of the same table remains.
        r = PciDeviceRecord{};
        windriver::WinDriverCardInfoRequest& info = table.cardInfo[static_cast<size_t>(d)];
        // Only the location is set before the card-info call; all other fields start at zero.
        std::memset(&info, 0, sizeof info);
        info.location = scan->locations[d];
        WinDriverIoctl(windriver::kWinDriverCodePciCardInfo, context->deviceHandle, &info, sizeof info);

        context->bus = info.location.bus;
        context->slot = info.location.slot;
        context->function = info.location.function;
        std::memset(&context->registration, 0, sizeof context->registration);
        context->registration.card = info.card;
        // The context is shared by every device: a card whose check fails before its
        // resources are mapped must not inherit the previous card's address spaces.
        for (plx::P9080AddressSpace& space : context->spaces) space = plx::P9080AddressSpace{};
        context->interruptHandle = 0;
        context->failedTransfers = 0;

        // The card check runs before anything is read, and its error is taken right after, so each
        // device gets its own failure code and text.
        P9080_CardIsUsable(*context);
        r.failureCode = TakeP9080LastError();
        if (r.failureCode != 0) r.failureText = P9080LastErrorText;
        r.notRegisteredReason = context->refusalReason;

        r.index = d;
        r.vendorId = scan->ids[d].vendorId;
        r.deviceId = scan->ids[d].deviceId;
        // The driver carries the PCI domain above the bus number's 8 bits.
        r.domain = context->bus >> 8;
        r.bus = context->bus & 0xFF;
        r.slot = context->slot;
        r.function = context->function;
        slotscan::WalkResources(context->registration.card, r);

        for (int i = 0; i < kPciConfigDwords; ++i) {
            // The status of each read sets its mask bit; a failed read is stored as 0 so it cannot
            // pass for a value.
            r.config[static_cast<size_t>(i)] = ReadConfigDword(*context, i);
            if (context->lastConfigStatus == windriver::kWinDriverStatusSuccess)
                r.configReadMask |= uint64_t{1} << i;
            else
                r.config[static_cast<size_t>(i)] = 0;
        }
        // Any clear bit counts the device as partly read, once, for the summary below.
        if (r.configReadMask != ~uint64_t{0}) ++partlyRead;
        TakeSubsystemIds(r);

        // Only these two bridge IDs get an EEPROM state; every other record keeps hasEeprom unset.
        if (IsPlxBridge(r.vendorId, r.deviceId)) {
            r.hasEeprom = 1;
            r.eepromState = ReadPlxEeprom(*context, r);
        }
    }
    // The wording depends on the bus: on the live bus the missing part is the kernel's limit for a
    // normal user, otherwise the driver gave no more.
    if (partlyRead > 0 && table.liveBus)
        LogInfo("Configuration space of " + std::to_string(partlyRead) +
                    " PCI device(s) could be read only in part: the kernel shows a normal user the first 64 "
                    "bytes. Unread double words show as ????????; run as root to read them all.",
                1, false);
    else if (partlyRead > 0)
        LogInfo("Configuration space of " + std::to_string(partlyRead) +
                    " PCI device(s) could be read only in part: the driver did not give the rest. Unread double "
                    "words show as ????????.",
                1, false);
}
