/*
 * Maps Linux system facts onto the fields of the Windows-style PC report, and keeps a replaceable
 * source of those facts. MapSystemFacts converts the kernel version text, memory, disks, CPU and
 * adapters with small helpers. CurrentPcReportFacts calls the installed source if there is one,
 * and otherwise reads and maps this machine's facts. The source is shared state guarded by one
 * mutex.
 */
#include "inhouse/PcReportFacts.h"

#include <algorithm>
#include <mutex>
#include <net/if_arp.h>

namespace inhouse {

namespace {

std::mutex g_sourceLock;
PcReportFactsSource g_source;

// Reads decimal digits from `at` onward and leaves `at` on the first non-digit. With no digit
// there, it returns 0 and `at` does not move.
uint32_t Number(const std::string& text, size_t& at) {
    uint32_t v = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') v = v * 10 + uint32_t(text[at++] - '0');
    return v;
}

// Catches names such as "x86_64", "aarch64" and "ppc64le" by the "64" in them.
bool Is64Bit(const std::string& machine) {
    return machine.find("64") != std::string::npos || machine == "s390x" || machine == "alpha";
}

uint32_t Architecture(const std::string& m) {
    // What a 32-bit process sees: on x86-64 hardware the Intel architecture, on ARM64 ARM.
    if (m == "x86_64" || (m.size() == 4 && m[0] == 'i' && m.substr(2) == "86")) return 0;
    if (m.rfind("mips", 0) == 0) return 1;
    if (m == "alpha") return 2;
    if (m.rfind("ppc", 0) == 0) return 3;
    if (m.rfind("sh", 0) == 0) return 4;
    if (m.rfind("arm", 0) == 0 || m == "aarch64") return 5;
    if (m == "ia64") return 6;
    // 0xFFFF is past the report's nine-entry architecture table, which prints it as unknown.
    return 0xFFFF;
}

uint32_t DriveType(platform::DiskKind kind) {
    switch (kind) {
    case platform::DiskKind::Unknown: return 0;
    case platform::DiskKind::Removable: return 2;
    case platform::DiskKind::Fixed: return 3;
    case platform::DiskKind::Remote: return 4;
    case platform::DiskKind::CdRom: return 5;
    case platform::DiskKind::RamDisk: return 6;
    }
    // Reached only for a value outside the listed enumerators.
    return 0;
}

uint32_t AdapterType(const platform::NetworkAdapterFacts& a) {
    switch (a.arpType) {
    case ARPHRD_ETHER: return a.wireless ? 71 : 6;  // 71: the IEEE 802.11 interface type
    case ARPHRD_IEEE802_TR: return 9;
    case ARPHRD_FDDI: return 15;
    case ARPHRD_PPP: return 23;
    case ARPHRD_LOOPBACK: return 24;
    case ARPHRD_SLIP:
    case ARPHRD_CSLIP: return 28;
    default: return 1;
    }
}

// Adapters up and running with an IPv4 address first, then the rest; by index within each.
std::vector<const platform::NetworkAdapterFacts*>
ReportOrder(const std::vector<platform::NetworkAdapterFacts>& adapters) {
    std::vector<const platform::NetworkAdapterFacts*> order;
    for (const auto& a : adapters) order.push_back(&a);
    // Rank 0 needs both up and a non-empty IPv4 address; an adapter that is up but has no address
    // ranks with the down ones.
    auto rank = [](const platform::NetworkAdapterFacts* a) { return a->up && !a->ipAddress.empty() ? 0 : 1; };
    std::stable_sort(order.begin(), order.end(), [&](const auto* a, const auto* b) {
        // Within a rank the lower index comes first, and stable_sort keeps equal indexes in their
        // input order.
        return rank(a) != rank(b) ? rank(a) < rank(b) : a->index < b->index;
    });
    return order;
}

std::string OrNone(const std::string& address) { return address.empty() ? "0.0.0.0" : address; }

}  // namespace

PcReportFacts MapSystemFacts(const platform::SystemFacts& f) {
    PcReportFacts r;

    // The kernel's version numbers stand in for Windows' (release "6.1.55-..." gives
    // 6, 1 and build 55); the name comes from os-release, and the platform is no Windows one.
    r.osBits = Is64Bit(f.os.machine) ? "64" : "32";
    size_t at = 0;
    // For "6.1.55-generic" this gives 6, the dots then give 1 and 55, and the '-' ends the parse.
    // A release without dots leaves minor and build at 0.
    r.majorVersion = Number(f.os.kernelRelease, at);
    if (at < f.os.kernelRelease.size() && f.os.kernelRelease[at] == '.')
        r.minorVersion = Number(f.os.kernelRelease, ++at);
    if (at < f.os.kernelRelease.size() && f.os.kernelRelease[at] == '.')
        r.buildNumber = Number(f.os.kernelRelease, ++at);
    // -1 is no Windows platform id. Because platformText is set, the report prints the kernel name
    // instead of the table text.
    r.platformId = -1;
    r.platformText = f.os.kernelName;
    // Without an os-release name, the kernel name and release stand in, e.g. "Linux
    // 6.1.55-generic".
    r.osName = f.os.prettyName.empty() ? f.os.kernelName + " " + f.os.kernelRelease : f.os.prettyName;
    r.servicePack = f.os.kernelRelease;

    // The page file's figures are the commit limit: RAM and swap together.
    r.totalPhys = f.memory.totalRam;
    r.availPhys = f.memory.availableRam;
    r.totalPageFile = f.memory.totalRam + f.memory.totalSwap;
    r.availPageFile = f.memory.availableRam + f.memory.freeSwap;
    r.totalVirtual = f.memory.userAddressSpace;
    // Clamped to zero when the process's mapped size reaches the user address space, so the
    // unsigned subtraction never goes below zero.
    r.availVirtual = f.memory.processAddressSpace < f.memory.userAddressSpace
                         ? f.memory.userAddressSpace - f.memory.processAddressSpace
                         : 0;

    // Disks take letters in order from C, and disks past the 24th (Z) are dropped.
    char letter = 'C';
    for (const auto& d : f.disks) {
        if (letter > 'Z') break;
        r.drives.push_back({letter++, d.totalBytes, d.freeBytes, DriveType(d.kind)});
    }

    r.processorArchitecture = Architecture(f.cpu.machine);
    r.oemId = r.processorArchitecture;
    // Only CPUs 0 to 31 fit in the 32-bit mask.
    r.activeProcessorMask = uint32_t(f.cpu.onlineMask & 0xFFFFFFFFu);
    r.numberOfProcessors = f.cpu.onlineCount > 32 ? 32 : f.cpu.onlineCount;  // a 32-bit process sees 32 at most
    r.processorType = r.processorArchitecture == 0 ? 586 : 0;                // every modern x86 reports "Pentium"
    r.pageSize = f.cpu.pageSize;
    if (f.cpu.family >= 0) r.processorLevel = uint32_t(f.cpu.family);
    if (f.cpu.model >= 0 && f.cpu.stepping >= 0)
        r.processorRevision = (uint32_t(f.cpu.model & 0xFF) << 8) | uint32_t(f.cpu.stepping & 0xFF);
    // A speed of 0 leaves the text empty, which the report prints as "N/A".
    r.mhz = f.cpu.mhz ? std::to_string(f.cpu.mhz) : std::string();
    r.vendorIdentifier = f.cpu.vendorId;
    r.processorName = f.cpu.modelName;

    for (const auto* p : ReportOrder(f.adapters)) {
        const auto& a = *p;
        PcReportFacts::Adapter out;
        out.comboIndex = a.index;
        out.type = AdapterType(a);
        out.name = a.name;
        out.description = a.description;
        // Hardware addresses are cut to their first 7 bytes.
        out.address.assign(a.hardwareAddress.begin(),
                           a.hardwareAddress.begin() + std::min<size_t>(a.hardwareAddress.size(), 7));
        out.ipAddress = OrNone(a.ipAddress);
        out.ipMask = OrNone(a.ipMask);
        out.gateway = OrNone(a.gateway);
        r.adapters.push_back(out);
    }
    r.adapterError = f.networkError;
    return r;
}

void SetPcReportFactsSource(PcReportFactsSource source) {
    std::lock_guard<std::mutex> guard(g_sourceLock);
    g_source = std::move(source);
}

PcReportFacts CurrentPcReportFacts() {
    PcReportFactsSource source;
    {
        std::lock_guard<std::mutex> guard(g_sourceLock);
        // The source is copied under the lock and called after the lock is released. A slow source
        // therefore blocks nobody, and a source may install another one without deadlock.
        source = g_source;
    }
    return source ? source() : MapSystemFacts(platform::ReadSystemFacts());
}

}  // namespace inhouse
