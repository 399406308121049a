#pragma once
// Facts about this machine for the PC information report, read from /proc, sysinfo,
// statvfs, getifaddrs, /sys and /etc/os-release.  Plain data: the report maps them
// onto its own fields, and tests build them by hand.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct OsFacts {
    std::string kernelName;     // uname sysname, e.g. "Linux"
    std::string kernelRelease;  // uname release, e.g. "6.1.0-13-amd64"
    std::string kernelVersion;  // uname version (build text)
    std::string machine;        // uname machine, e.g. "x86_64"
    std::string prettyName;     // os-release PRETTY_NAME, empty when unknown
};

struct MemoryFacts {
    uint64_t totalRam = 0;
    uint64_t availableRam = 0;  // MemAvailable when the kernel has it, else free RAM
    uint64_t totalSwap = 0;
    uint64_t freeSwap = 0;
    uint64_t processAddressSpace = 0;  // this process's mapped size (VmSize)
};

enum class DiskKind { Unknown, Fixed, Removable, Remote, CdRom, RamDisk };

struct DiskFacts {
    std::string mountPoint;
    std::string device;
    std::string fsType;
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;  // free blocks, including those kept for root
    DiskKind kind = DiskKind::Unknown;
};

struct CpuFacts {
    std::string machine;         // uname machine
    unsigned onlineCount = 0;    // processors online
    uint64_t onlineMask = 0;     // bit n set when processor n (< 64) is online
    std::string vendorId;        // "GenuineIntel", "AuthenticAMD"; empty when not told
    std::string modelName;
    int family = -1;             // -1: not told (non-x86)
    int model = -1;
    int stepping = -1;
    unsigned mhz = 0;            // 0: not known
    unsigned pageSize = 0;
};

struct NetworkAdapterFacts {
    std::string name;           // interface name
    unsigned index = 0;         // interface index
    unsigned arpType = 0;       // ARPHRD_* hardware type
    bool wireless = false;
    std::vector<uint8_t> hardwareAddress;
    std::string description;    // driver or device type, empty when not told
    std::string ipAddress;      // first IPv4 address, empty when none
    std::string ipMask;
    std::string gateway;        // default gateway through this interface, empty when none
};

struct SystemFacts {
    OsFacts os;
    MemoryFacts memory;
    std::vector<DiskFacts> disks;  // real file systems in mount order, root first
    CpuFacts cpu;
    std::vector<NetworkAdapterFacts> adapters;  // loopback excluded, by interface index
    int networkError = 0;  // the system error number when the interfaces could not be listed
};

OsFacts ReadOsFacts();
MemoryFacts ReadMemoryFacts();
std::vector<DiskFacts> ReadDiskFacts();
CpuFacts ReadCpuFacts();
// False (with `error` set to the system's error number) when the interfaces cannot be listed.
bool ReadNetworkFacts(std::vector<NetworkAdapterFacts>& adapters, int& error);
SystemFacts ReadSystemFacts();

// Parsers of the text sources, exposed for tests.
std::string OsReleaseValue(const std::string& osReleaseText, const std::string& key);
void ParseCpuInfo(const std::string& cpuinfoText, CpuFacts& cpu);
uint64_t ParseCpuList(const std::string& listText, unsigned& count);  // "0-3,6" -> mask, count
// The default gateway of `interface` from /proc/net/route text, dotted; empty when none.
std::string DefaultGateway(const std::string& routeText, const std::string& interfaceName);

}  // namespace platform
