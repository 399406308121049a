/*
 * Builds the PC report from the current PcReportFacts as CRLF-ended text sections (O/S, memory,
 * disks, CPU, network) and hands each to LogInfo with a code. The Log* functions read the facts
 * afresh on each call and log one section or the whole report; PcInfoEntries wraps the sections in
 * start and end banners. The network section also fills the global NicTable with the adapters it
 * reports. GetDriveSpace answers one drive's space from the same facts.
 */
#include "inhouse/QelBorPcUtilsUnit.h"

#include <cctype>

#include "inhouse/QelBorGenUnit.h"
#include "inhouse/QelSpecialNetworkUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"

// Filled from index 0 by NetworkInfoEntries with the adapters it reports. Records past the number
// reported keep whatever an earlier call left there.
inhouse::NicRecord NicTable[4];

namespace inhouse {

namespace {

const std::string CRLF = "\r\n";

std::string D(int n, double v) { return FormatFixed(v, n, 0); }
// Megabytes of 1,024,000 bytes, as the report has always counted them.
std::string M(uint64_t bytes) { return FormatFixed(double(bytes) / 1024000.0, 10, 3); }

// The result always has six groups joined by '-'. Bytes missing from a short address read as 00,
// and a seventh byte is not shown.
std::string MacText(const std::vector<uint8_t>& address) {
    std::string text;
    for (size_t i = 0; i < 6; ++i) {
        if (i) text += "-";
        text += FormatHex(i < address.size() ? address[i] : 0, 2, false);  // a short address reads as zeros
    }
    return text;
}

// Adapter n of the facts, as the unit's lookup reports it.
const PcReportFacts::Adapter* AdapterAt(const PcReportFacts& facts, int n) {
    // A negative or past-the-end index gives nullptr, which ends the network loop.
    if (n < 0 || size_t(n) >= facts.adapters.size()) return nullptr;
    return &facts.adapters[size_t(n)];
}

void LogEntries(const std::vector<PcInfoEntry>& entries) {
    // Each entry's code goes to LogInfo along with its text.
    for (const auto& e : entries) LogInfo(e.text, e.code, false);
}

}  // namespace

std::string WindowsOsName(uint32_t major, uint32_t minor, int32_t platformId) {
    // Major versions other than 3 to 6 give an empty name.
    switch (major) {
    case 3: return minor == 51 ? "Windows NT 3.51" : "Unknown (NT 3.X ?)";
    case 4:
        if (minor == 10) return "Windows 98";
        if (minor == 90) return "Windows Me";
        if (minor != 0) return "Windows ??";
        // Version 4.0 is told apart by platform id: 2 gives NT 4.0, and any other id gives Windows
        // 95.
        return platformId == 2 ? "Windows NT 4.0" : "Windows 95";
    case 5:
        if (minor == 0) return "Windows 2000";
        if (minor == 1) return "Windows XP";
        if (minor == 2) return "Windows Server 2003 family";
        return "Newer Windows Version";
    case 6:
        if (minor == 0) return "Vista";
        if (minor == 1) return "Windows 7";
        return "Newer Windows Version";
    default: return "";
    }
}

std::string PlatformText(int32_t platformId) {
    switch (platformId) {
    case 0: return "Win32s under Windows 3.x";
    case 1: return "Windows 95, Windows 98, or Windows Me.";
    case 2: return "Windows NT, Windows 2000, Windows XP, Windows 7, or Windows Server 2003 family.";
    default: return "A Windows version NOT SUPPORTED at this time";
    }
}

std::string DriveTypeText(uint32_t driveType) {
    switch (driveType) {
    case 0: return "The drive type cannot be determined.";
    case 1: return "The root directory does not exist.";
    case 2: return "Removable.";
    case 3: return "Fixed.";
    case 4: return "Remote (network).";
    case 5: return "CD-ROM.";
    case 6: return "RAM disk.";
    default: return "The drive type is not valid.";
    }
}

std::string ArchitectureText(uint32_t architecture) {
    static const char* const names[] = {
        "PROCESSOR_ARCHITECTURE_INTEL", "PROCESSOR_ARCHITECTURE_MIPS",    "PROCESSOR_ARCHITECTURE_ALPHA",
        "PROCESSOR_ARCHITECTURE_PPC",   "PROCESSOR_ARCHITECTURE_SHX",     "PROCESSOR_ARCHITECTURE_ARM",
        "PROCESSOR_ARCHITECTURE_IA64",  "PROCESSOR_ARCHITECTURE_ALPHA64", "PROCESSOR_ARCHITECTURE_MSIL"};
    // The table has nine names indexed by architecture number; 9 and above, such as 0xFFFF, print
    // as unknown.
    return architecture < 9 ? names[architecture] : "PROCESSOR_ARCHITECTURE_UNKNOWN";
}

std::string ProcessorTypeText(uint32_t processorType) {
    switch (processorType) {
    case 386: return "Intel 386";
    case 486: return "Intel 486";
    case 586: return "Intel Pentium";
    case 601: return "PPC 601";
    case 603: return "PPC 603";
    case 604: return "PPC 604";
    case 620: return "PPC 620";
    case 860: return "Intel 860";
    case 2000: return "MIPS R2000";
    case 3000: return "MIPS R3000";
    case 4000: return "MIPS R4000";
    case 21064: return "ALPHA 21064";
    default: return "";
    }
}

std::string OsInfoText(const PcReportFacts& f) {
    std::string t = ".......  O/S INFO ......." + CRLF;
    t += "  O/S Bits      : " + f.osBits + CRLF;
    t += "  Major Version : " + D(5, f.majorVersion) + CRLF;
    t += "  Minor Version : " + D(5, f.minorVersion) + CRLF;
    // A set osName is printed as given; only an unset one is looked up from the version numbers
    // and platform id.
    t += "  O/S Name      : " + f.osName.value_or(WindowsOsName(f.majorVersion, f.minorVersion, f.platformId)) + CRLF;
    t += "  Build         : " + D(9, f.buildNumber) + CRLF;
    t +=
        "  Platform ID   : (" + D(5, f.platformId) + ")  " + f.platformText.value_or(PlatformText(f.platformId)) + CRLF;
    t += "  Service Pack  : " + f.servicePack + CRLF;
    // The Product Suite line appears only when there is text for it.
    if (!f.productSuite.empty()) t += "  Product Suite : " + f.productSuite + CRLF;
    return t + CRLF;
}

std::string MemoryInfoText(const PcReportFacts& f) {
    std::string t = ".......  PC MEMORY INFO ......." + CRLF;
    const std::pair<const char*, uint64_t> rows[] = {
        {"  Memory (Total)              : ", f.totalPhys},     {"  Memory (Available)          : ", f.availPhys},
        {"  Page(Swap)File (Total)      : ", f.totalPageFile}, {"  Page(Swap)File (Available)  : ", f.availPageFile},
        {"  Virtual Memory (Total)      : ", f.totalVirtual},  {"  Virtual Memory (Available)  : ", f.availVirtual}};
    // Each of the six memory figures prints in M's megabytes, e.g. 2,048,000 bytes as 2.000.
    for (const auto& [label, bytes] : rows) t += label + M(bytes) + " MB " + CRLF;
    return t + CRLF;
}

std::string DiskInfoText(const PcReportFacts& f) {
    std::string t = ".......  DISK INFO ......." + CRLF;
    int count = 0;
    // Letters are walked from C to Z, and for each letter only the first drive matching it
    // regardless of case is printed. Disks therefore come out in letter order, a repeated letter
    // prints and counts once, and letters outside C..Z are skipped.
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        for (const auto& d : f.drives) {
            if (std::toupper(static_cast<unsigned char>(d.letter)) != letter) continue;
            ++count;
            t += std::string("Disk ") + letter + CRLF;
            t += "  Total Space : " + M(d.totalBytes) + " MBytes " + CRLF;
            t += "  Free Space  : " + M(d.totalFreeBytes) + " MBytes " + CRLF;
            t += "    Drive Type  : " + DriveTypeText(d.driveType) + CRLF;
            t += CRLF;
            break;
        }
    }
    return t + "  Number of Drives : " + D(3, count) + CRLF + CRLF;
}

std::string CpuInfoText(const PcReportFacts& f) {
    std::string t = ".......  CPU INFO ......." + CRLF;
    t += "  Architecture                : " + ArchitectureText(f.processorArchitecture) + CRLF;
    t += "  OEM ID (vendor)             : " + std::to_string(f.oemId) +
         (f.vendorIdentifier.empty() ? "" : " (" + f.vendorIdentifier + ")") + CRLF;
    t += "  Active processor mask       : " + FormatHex(f.activeProcessorMask, 2, true) + CRLF;
    t += "  Number of processors        : " + D(2, f.numberOfProcessors) + CRLF;
    t += "  Processor type              : " + ProcessorTypeText(f.processorType) + CRLF;
    // Only the Intel architecture (0) gets the family line. The revision is split back into model
    // (high byte) and stepping (low byte), so 0x9E0A prints Model 158 Stepping 10.
    if (f.processorArchitecture == 0)
        t += "  Processor level             : x86 Family " + std::to_string(f.processorLevel) + " Model " +
             std::to_string(f.processorRevision >> 8) + " Stepping " + std::to_string(f.processorRevision & 0xFF) +
             CRLF;
    t += "  Processor name              : " + f.processorName + CRLF;
    t += "  Speed (registry)            : " + (f.mhz.empty() ? std::string("N/A") : f.mhz + " MHz") + CRLF;
    t += "  Processor Revision          : " + D(9, f.processorRevision) + CRLF;
    // Page size is printed in KB by integer division: 4096 bytes give 4.
    t += "  Page size (KBytes)          : " + D(3, f.pageSize / 1024) + CRLF;
    return t + CRLF;
}

std::vector<PcInfoEntry> NetworkInfoEntries(const PcReportFacts& f) {
    std::vector<PcInfoEntry> entries;
    std::string t = " .......  NETWORK INFO ....... " + CRLF;
    int reported = 0;
    // A non-zero adapter error gives an entry with code 1 and skips the loop. The section still
    // follows with no adapters, then "NO NIC ADAPTERS FOUND".
    if (f.adapterError != 0)
        entries.push_back({"GetAdaptersInfo failed with error: " + FormatFixedCompact(f.adapterError, 9, 0), 1});
    // At most four adapters are reported, in the facts' order. The loop stops at the first missing
    // adapter, so `reported` equals `i` and indexes NicTable within its four records.
    for (int i = 0; i < 4 && f.adapterError == 0; ++i) {
        const PcReportFacts::Adapter* a = AdapterAt(f, i);
        if (!a) break;
        NicRecord& rec = NicTable[reported];
        rec.index = int32_t(a->comboIndex);
        rec.type = AdapterTypeText(a->type);
        rec.name = a->name;
        rec.description = a->description;
        rec.ipAddress = a->ipAddress;
        rec.gateway = a->gateway;
        rec.macAddress = MacText(a->address);

        t += " NIC ADAPTER INFOR FOR NIC #" + D(9, i + 1) + CRLF;
        t += "   Adapter Index  : " + D(9, rec.index) + CRLF;
        t += "   Type Adapter   : " + rec.type + CRLF;
        t += "   Adapter Name   : " + rec.name + CRLF;
        t += "   Description    : " + rec.description + CRLF;
        t += "   IP Address     : " + rec.ipAddress + CRLF;
        t += "  Gateway        : " + rec.gateway + CRLF;
        t += "  MAC Address    : " + rec.macAddress + CRLF;
        t += CRLF;
        ++reported;
    }
    // The section's code is the number of adapters reported, 0 to 4.
    entries.push_back({t, reported});
    if (reported == 0) entries.push_back({"NO NIC ADAPTERS FOUND", 0});
    return entries;
}

std::vector<PcInfoEntry> PcInfoEntries(const PcReportFacts& f) {
    std::vector<PcInfoEntry> entries = {
        {">>>>>>>>>>>>>>>>>   PC INFO  <<<<<<<<<<<<<<<<<<<<<<" + CRLF, 0},
        {OsInfoText(f), 0},
        {MemoryInfoText(f), 0},
        {DiskInfoText(f), 0},
        {CpuInfoText(f), 0},
    };
    // The network entries come after the CPU section and before the end banner.
    for (auto& e : NetworkInfoEntries(f)) entries.push_back(std::move(e));
    entries.push_back({">>>>>>>>>>>>>>>>> END PC INFO <<<<<<<<<<<<<<<<<<<<<<" + CRLF, 0});
    return entries;
}

}  // namespace inhouse

// Each call takes a fresh set of facts from CurrentPcReportFacts, so a source installed with
// SetPcReportFactsSource feeds every section.
void LogPcInfo() { inhouse::LogEntries(inhouse::PcInfoEntries(inhouse::CurrentPcReportFacts())); }
void LogOsInfo() { LogInfo(inhouse::OsInfoText(inhouse::CurrentPcReportFacts()), 0, false); }
void LogMemoryInfo() { LogInfo(inhouse::MemoryInfoText(inhouse::CurrentPcReportFacts()), 0, false); }
void LogDiskInfo() { LogInfo(inhouse::DiskInfoText(inhouse::CurrentPcReportFacts()), 0, false); }
void LogCpuInfo() { LogInfo(inhouse::CpuInfoText(inhouse::CurrentPcReportFacts()), 0, false); }
void LogNetworkInfo() { inhouse::LogEntries(inhouse::NetworkInfoEntries(inhouse::CurrentPcReportFacts())); }

// The letter is matched regardless of case. A non-letter, or a letter with no drive, returns false
// and leaves both outputs untouched.
bool GetDriveSpace(char letter, uint64_t& totalFreeBytes, uint64_t& totalBytes) {
    const char upper = char(std::toupper(static_cast<unsigned char>(letter)));
    if (upper < 'A' || upper > 'Z') return false;
    for (const auto& d : inhouse::CurrentPcReportFacts().drives) {
        if (std::toupper(static_cast<unsigned char>(d.letter)) == upper) {
            totalFreeBytes = d.totalFreeBytes;
            totalBytes = d.totalBytes;
            return true;
        }
    }
    return false;
}
