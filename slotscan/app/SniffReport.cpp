/*
 * Renders the device table as the CR LF text report. The report is a header with the device count,
 * a block sequence per device and a footer, followed by a left-out list when the table overflowed.
 * Every per-device block helper returns an empty string when its case does not apply, so
 * FormatDeviceReport can simply concatenate them. LogSniffReport sends the same pieces to the log
 * as numbered entries. The hex helpers are built by hand and cut wide values the way the library
 * does.
 */
#include "slotscan/SniffReport.h"

#include "inhouse/QelBorGenUnit.h"
#include "plx/QelPlxGenDriverUnit.h"
#include "slotscan/PciIdNames.h"
#include "slotscan/SnifferUnit.h"

namespace {

using slotscan::EepromReadState;
using slotscan::kNoDevicesText;
using slotscan::kPciConfigDwords;
using slotscan::kPciEepromWords;
using slotscan::kPciMaxRanges;
using slotscan::kPciTableCapacity;
using slotscan::kSimulatedBusLine;
using slotscan::PciIdNames;

const std::string CRLF = "\r\n";
const std::string R72(72, '-');
const std::string R43(43, '-');
const std::string R9(9, '-');
const std::string kGap = "     ";

// FormatHex without its prefix, by hand: a report of 100 devices has over 7000 of these
// fields. Upper-case digits, zero-padded, cut to `width` from the left as the library cuts.
std::string Hex(uint32_t v, size_t width) {
    char digits[8];
    size_t n = 0;
    do {
        // Digits are collected lowest first. Hex(0xABC, 4) pads one zero to "0ABC". Hex(0x12345,
        // 4) keeps the leading four, "1234".
        digits[n++] = "0123456789ABCDEF"[v & 0xF];
        v >>= 4;
    } while (v != 0);
    std::string s;
    s.reserve(width);
    if (n < width) s.append(width - n, '0');
    for (size_t i = n; i > 0 && s.size() < width; --i) s += digits[i - 1];
    return s;
}
std::string H4(uint32_t v) { return Hex(v, 4); }
std::string H8(uint32_t v) { return Hex(v, 8); }
std::string D(int n, double v) { return FormatFixed(v, n, 0); }

// "0x" + 8 digits below 2^32, all 16 above. Built from the two 32-bit halves rather than
// through a double, which would round addresses above 2^53.
std::string X(uint64_t v) {
    const auto high = static_cast<uint32_t>(v >> 32);
    const auto low = static_cast<uint32_t>(v);
    // X(0x1000) is "0x00001000"; a value of 2^32 gives "0x0000000100000000".
    if (high == 0) return "0x" + H8(low);
    return "0x" + H8(high) + H8(low);
}

std::string Header(const PciDeviceTable& table, int count) {
    // The simulated-bus line, when present, comes before the double rules, so it is the first
    // non-empty line.
    return (table.simulatedBus ? CRLF + kSimulatedBusLine : std::string()) + CRLF + R72 + CRLF + R72 + CRLF +
           "PCI Sniff Results.  Found " + D(9, count) + " PCI Devices on the Bus" + CRLF + R72 + CRLF + R72;
}

std::string Footer() {
    return CRLF + R72 + CRLF + R72 + CRLF + "                  End of PCI Sniff Report " + CRLF + R72 + CRLF + R72;
}

// Domain 0000 (every device of most machines) keeps the location as it always was.
std::string DomainField(uint32_t domain) {
    // Domain 0 adds nothing. Any other domain gets at least four digits and more as needed:
    // 0x12345 stops the loop at width 5 and shows "12345".
    if (domain == 0) return {};
    size_t width = 4;
    while (width < 8 && (domain >> (4 * width)) != 0) ++width;
    return "Domain : " + Hex(domain, width) + kGap;
}

std::string IdentityBlock(const PciDeviceRecord& r) {
    std::string s = R43 + CRLF;
    s += "PCI Device # " + D(5, r.index + 1) + " Info" + CRLF;
    // A bridge without subsystem IDs shows dashes, so it cannot be read as IDs of zero.
    s += "     Vendor ID : " + H4(r.vendorId) + kGap + "Device ID : " + H4(r.deviceId) + kGap +
         "SubVendor ID : " + (r.subsystemAbsent ? std::string("----") : H4(r.subVendorId)) + kGap +
         "SubDevice ID : " + (r.subsystemAbsent ? std::string("----") : H4(r.subDeviceId)) + kGap + CRLF;
    s += "     Location     " + DomainField(r.domain) + "Bus : " + H4(r.bus) + kGap + "Slot : " + H4(r.slot) + kGap +
         "Function : " + H4(r.function) + kGap + CRLF;
    return s;
}

std::string NamesLine(const PciDeviceRecord& r, const PciIdNames* names) {
    if (!names) return {};
    // Names missing from the list show as "(unknown)", keeping the line's shape.
    auto shown = [](const std::string& name) { return name.empty() ? std::string("(unknown)") : name; };
    return "     Names        Vendor : " + shown(names->Vendor(r.vendorId)) + kGap +
           "Device : " + shown(names->Device(r.vendorId, r.deviceId)) + CRLF;
}

std::string FailureBlock(const PciDeviceRecord& r) {
    if (r.failureCode == 0) return {};
    std::string s = CRLF + R9 + CRLF + "  This Device Failed:  ";
    // Only codes 0 to 9 get the library's name line; any other code shows only the driver's text.
    if (r.failureCode >= 0 && r.failureCode <= 9) s += plx::P9080ErrorText(r.failureCode) + "   " + CRLF;
    s += "  " + r.failureText + CRLF;  // the library's text ends in a line feed of its own
    s += R9 + CRLF;
    return s;
}

std::string NotRegisteredBlock(const PciDeviceRecord& r) {
    if (r.notRegisteredReason.empty()) return {};
    return CRLF + "  not registered: " + r.notRegisteredReason + CRLF;
}

std::string NoResourcesBlock(const PciDeviceRecord& r) {
    // Any memory, I/O or interrupt entry suppresses this notice; the resource block is printed in
    // either case.
    if (r.memCount > 0 || r.ioCount > 0 || r.intCount > 0) return {};
    return CRLF + R9 + CRLF + "  This Device Has No Resources  " + CRLF + R9 + CRLF;
}

std::string ResourcesBlock(const PciDeviceRecord& r) {
    std::string s = CRLF + "  Memory, I/O, Interrupt Info" + CRLF;
    s += "   NumMemAddresses " + D(8, r.memCount) + CRLF;
    // Each range is listed only up to kPciMaxRanges, matching the record's array size.
    for (int i = 0; i < r.memCount && i < kPciMaxRanges; ++i) {
        const std::string idx = "MemIndex(" + D(2, i) + ")  ";
        s += "      Mem Bytes            " + idx + X(r.memLength[i]) + CRLF;
        s += "      Mem Address          " + idx + X(r.memTransferAddress[i]) + CRLF;
        s += "      Mem Direct           " + idx + X(r.memUserAddress[i]) + CRLF;
        s += "      Mem Physical Address " + idx + X(r.memPhysicalAddress[i]) + CRLF;
        s += "      Mem BAR              " + idx + D(8, r.memBar[i]) + CRLF;
    }
    s += "   NumIOAddresses " + D(8, r.ioCount) + CRLF;
    for (int i = 0; i < r.ioCount && i < kPciMaxRanges; ++i) {
        const std::string idx = "IO Index(" + D(2, i) + ")  ";
        s += "      I/O Address   " + idx + X(r.ioAddress[i]) + CRLF;
        s += "      I/O Bytes     " + idx + X(r.ioLength[i]) + CRLF;
        s += "      I/O BAR       " + idx + D(8, r.ioBar[i]) + CRLF;
    }
    s += "   NumInterrupts " + D(8, r.intCount) + CRLF;
    if (r.intCount > 0) s += "      Interrupt     " + D(8, r.interruptNumber) + CRLF;
    return s;
}

std::string RegistersBlock(const PciDeviceRecord& r, bool liveBus) {
    std::string s = CRLF + "  PCI Registers" + CRLF;
    for (int i = 0; i < kPciConfigDwords; ++i) {
        // A double word the driver would not read keeps the column but cannot pass for a value.
        const bool read = (r.configReadMask >> i) & 1U;
        // Eight words per line across the kPciConfigDwords double words; an unread one keeps its
        // column as eight question marks.
        s += (read ? H8(r.config[i]) : std::string(8, '?')) + " ";
        if (i % 8 == 7) s += CRLF;
    }
    // The note appears only when some mask bit is clear, and its wording depends on whether the
    // bus is live.
    if (r.configReadMask != ~uint64_t{0})
        s += std::string(liveBus ? "  (???????? = not readable: the kernel shows a normal user only the first 64 bytes)"
                                 : "  (???????? = not readable: the driver did not give these double words)") +
             CRLF;
    return s + CRLF;
}

std::string EepromBlock(const PciDeviceRecord& r) {
    if (!r.hasEeprom) return {};
    std::string s = CRLF + "  PLX EEProm Registers" + CRLF;
    switch (r.eepromState) {
    case EepromReadState::Read:
    // NotAttempted prints the array as the record holds it, like a successful read.
    case EepromReadState::NotAttempted:
        for (int i = 0; i < kPciEepromWords; ++i) {
            s += H4(r.eeprom[i]) + " ";
            if (i % 8 == 7) s += CRLF;
        }
        break;
    case EepromReadState::NoAddressSpace:
        s += "  EEPROM not read: address space 1 of the card is not available (card check failed)" + CRLF;
        break;
    case EepromReadState::Refused:
        s += "  EEPROM not read: device not owned (the driver refused the transfers)" + CRLF;
        break;
    // NotRegistered shows the driver's own refusal reason.
    case EepromReadState::NotRegistered: s += "  EEPROM not read: " + r.notRegisteredReason + CRLF; break;
    case EepromReadState::NoBar1:
        s += "  EEPROM not read: no resource of the card matched BAR 1 (its address space 1)" + CRLF;
        break;
    case EepromReadState::Bar1IsMemory:
        s += "  EEPROM not read: BAR 1 is a memory space; the EEPROM is read through an I/O space 1" + CRLF;
        break;
    }
    return s + CRLF;
}

}  // namespace

std::string FormatDeviceReport(const PciDeviceTable& table, int k, const PciIdNames* names) {
    // at() throws std::out_of_range for a k outside the records array.
    const PciDeviceRecord& r = table.records.at(static_cast<size_t>(k));
    return IdentityBlock(r) + NamesLine(r, names) + FailureBlock(r) + NotRegisteredBlock(r) + NoResourcesBlock(r) +
           ResourcesBlock(r) + RegistersBlock(r, table.liveBus) + EepromBlock(r);
}

namespace slotscan {

// Every left-out function gets one line. A count follows for those the scan counted but could not
// name.
std::string LeftOutText(const PciDeviceTable& table) {
    if (table.leftOut.empty()) return {};
    std::string s = "The scan found " + D(9, table.scanCount) + " PCI devices; the table holds " +
                    D(9, kPciTableCapacity) + ", so these were left out of the report:";
    for (const PciLeftOutDevice& d : table.leftOut)
        s += CRLF + "     Vendor ID : " + H4(d.vendorId) + kGap + "Device ID : " + H4(d.deviceId) + kGap +
             DomainField(d.domain) + "Bus : " + H4(d.bus) + kGap + "Slot : " + H4(d.slot) + kGap +
             "Function : " + H4(d.function);
    // The functions the scan counted beyond its record's limit: scanCount 140 with count 100 and
    // 30 left out leaves 10 unlisted.
    const int unlisted = table.scanCount - table.count - static_cast<int>(table.leftOut.size());
    if (unlisted > 0)
        s += CRLF + "     and " + D(9, unlisted) + " more PCI devices, not listed: a scan names at most " +
             D(9, kPciScanLimit) + " devices";
    return s;
}

}  // namespace slotscan

std::string FormatSniffReport(const PciDeviceTable& table, const PciIdNames* names) {
    // Clamped so a table claiming more than its capacity is read only within its records.
    const int count = std::min(table.count, kPciTableCapacity);
    // An empty table gives only the no-devices text, with no header or footer, preceded by the
    // simulated-bus line when it applies.
    if (count <= 0) return table.simulatedBus ? kSimulatedBusLine + CRLF + kNoDevicesText : kNoDevicesText;
    std::string out = Header(table, count);
    for (int k = 0; k < count; ++k) out += FormatDeviceReport(table, k, names);
    out += Footer();
    // The left-out list follows the footer after a blank line.
    if (!table.leftOut.empty()) out += CRLF + CRLF + slotscan::LeftOutText(table);
    return out;
}

// Uses the same header, device and footer text as the report; entry codes are the count for header
// and footer, and k + 1 for each device.
void LogSniffReport(const PciDeviceTable& table) {
    const int count = std::min(table.count, kPciTableCapacity);
    if (count <= 0) {
        LogInfo(table.simulatedBus ? kSimulatedBusLine + CRLF + kNoDevicesText : kNoDevicesText, 0, false);
        return;
    }
    LogInfo(Header(table, count), count, false);
    // Device entries are logged without names, whatever the report used.
    for (int k = 0; k < count; ++k) LogInfoLine(FormatDeviceReport(table, k), k + 1, false);
    LogInfoLine(Footer(), count, false);
    // The left-out list is one extra entry with code 1.
    if (!table.leftOut.empty()) LogInfo(slotscan::LeftOutText(table), 1, false);
}
