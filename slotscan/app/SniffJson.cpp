/*
 * Builds the JSON form of a sniff. The document holds the live-bus flag, the scan count, one
 * object per table record and the functions the table could not hold, printed with a two-space
 * indent. Unlike the text report, each unread config double word is null and its index is also
 * listed. Absent subsystem IDs are null. The EEPROM is null, a list of words, or a reason it was
 * not read. Name fields appear only when a list is passed.
 */
#include "slotscan/SniffJson.h"

#include <nlohmann/json.hpp>

#include "plx/QelPlxGenDriverUnit.h"
#include "slotscan/PciIdNames.h"

namespace slotscan {

namespace {

using nlohmann::json;

// Upper-case hex, zero-padded to `digits`; a wider value keeps all its digits, so Hex(0x1F, 4) is
// "001F" and Hex(0x12345, 4) is "12345".
std::string Hex(std::uint64_t v, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(v));
    return text;
}

// Returns the reason text for an EEPROM that was not read. Null (for NotRegistered) tells the
// caller to use the record's refusal reason, and any other state gives an empty reason.
const char* EepromReason(const PciDeviceRecord& r) {
    switch (r.eepromState) {
    case EepromReadState::NoAddressSpace: return "address space 1 of the card is not available (card check failed)";
    case EepromReadState::Refused: return "device not owned (the driver refused the transfers)";
    case EepromReadState::NoBar1: return "no resource of the card matched BAR 1";
    case EepromReadState::Bar1IsMemory: return "BAR 1 is a memory space";
    case EepromReadState::NotRegistered: return nullptr;  // the driver's own reason
    default: return "";
    }
}

// Each key is present on every device, with null where there is no value; vendorName and
// deviceName are the exception and exist only when `names` is given.
json Device(const PciDeviceRecord& r, const PciIdNames* names) {
    json d;
    d["location"] = {{"domain", r.domain}, {"bus", r.bus}, {"slot", r.slot}, {"function", r.function}};
    d["vendorId"] = Hex(r.vendorId, 4);
    d["deviceId"] = Hex(r.deviceId, 4);
    // null: a bridge without a subsystem capability has no subsystem IDs.
    d["subVendorId"] = r.subsystemAbsent ? nlohmann::json() : nlohmann::json(Hex(r.subVendorId, 4));
    d["subDeviceId"] = r.subsystemAbsent ? nlohmann::json() : nlohmann::json(Hex(r.subDeviceId, 4));
    if (names) {
        d["vendorName"] = names->Vendor(r.vendorId);
        d["deviceName"] = names->Device(r.vendorId, r.deviceId);
    }
    json resources = json::array();
    // Both loops are capped at kPciMaxRanges, the size of each per-kind array, whatever count the
    // record holds.
    for (int i = 0; i < r.memCount && i < kPciMaxRanges; ++i) {
        resources.push_back({{"kind", "memory"},
                             {"index", i},
                             {"bar", r.memBar[i]},
                             {"address", Hex(r.memPhysicalAddress[i], 8)},
                             {"size", r.memLength[i]},
                             {"transferAddress", Hex(r.memTransferAddress[i], 8)},
                             {"userAddress", Hex(r.memUserAddress[i], 8)}});
    }
    for (int i = 0; i < r.ioCount && i < kPciMaxRanges; ++i) {
        resources.push_back({{"kind", "io"},
                             {"index", i},
                             {"bar", r.ioBar[i]},
                             {"address", Hex(r.ioAddress[i], 8)},
                             {"size", r.ioLength[i]}});
    }
    d["resources"] = resources;
    // The number is null when no interrupt item was seen, since the resource walk sets
    // interruptNumber only for such an item.
    d["interrupts"] = {{"count", r.intCount}, {"number", r.intCount > 0 ? json(r.interruptNumber) : json(nullptr)}};
    json config = json::array();
    json unreadable = json::array();
    // Bit i of configReadMask marks double word i as read. An unread one is null in config, so
    // positions stay double-word indexes, and its index is added to configUnreadable.
    for (int i = 0; i < kPciConfigDwords; ++i) {
        const bool read = (r.configReadMask >> i) & 1U;
        config.push_back(read ? json(Hex(r.config[static_cast<size_t>(i)], 8)) : json(nullptr));
        if (!read) unreadable.push_back(i);
    }
    d["config"] = config;
    d["configUnreadable"] = unreadable;
    // Null for code 0; otherwise the code, the name P9080ErrorText gives it, and the driver's
    // text.
    d["failure"] =
        r.failureCode == 0
            ? json(nullptr)
            : json{{"code", r.failureCode}, {"name", plx::P9080ErrorText(r.failureCode)}, {"text", r.failureText}};
    d["notRegistered"] = r.notRegisteredReason.empty() ? json(nullptr) : json(r.notRegisteredReason);
    if (!r.hasEeprom) {
        d["eeprom"] = nullptr;
    } else if (r.eepromState == EepromReadState::Read) {
        json words = json::array();
        for (std::uint16_t w : r.eeprom) words.push_back(Hex(w, 4));
        d["eeprom"] = {{"words", words}};
    } else {
        const char* reason = EepromReason(r);
        // A null reason (NotRegistered) falls back to the driver's own refusal reason.
        d["eeprom"] = {{"notReadBecause", reason ? std::string(reason) : r.notRegisteredReason}};
    }
    return d;
}

}  // namespace

std::string FormatSniffJson(const PciDeviceTable& table, const PciIdNames* names) {
    json doc;
    doc["liveBus"] = table.liveBus;
    doc["scanCount"] = table.scanCount;
    json devices = json::array();
    // Only the first kPciTableCapacity records are emitted, even if count claims more.
    for (int k = 0; k < std::min(table.count, kPciTableCapacity); ++k) {
        devices.push_back(Device(table.records[static_cast<size_t>(k)], names));
    }
    doc["devices"] = devices;
    json leftOut = json::array();
    // Each left-out entry carries only its location and IDs, because the table kept no record for
    // it.
    for (const PciLeftOutDevice& d : table.leftOut) {
        leftOut.push_back(
            {{"location", {{"domain", d.domain}, {"bus", d.bus}, {"slot", d.slot}, {"function", d.function}}},
             {"vendorId", Hex(d.vendorId, 4)},
             {"deviceId", Hex(d.deviceId, 4)}});
    }
    doc["leftOut"] = leftOut;
    // Text from the devices and the driver is kept as bytes may come: never fail on them.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace slotscan
