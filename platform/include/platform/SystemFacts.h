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
    uint64_t userAddressSpace = 0;     // the size of this process's user address space; 0: unknown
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
    std::string machine;       // uname machine
    unsigned onlineCount = 0;  // processors online
    uint64_t onlineMask = 0;   // bit n set when processor n (< 64) is online
    std::string vendorId;      // "GenuineIntel", "AuthenticAMD"; empty when not told
    std::string modelName;
    int family = -1;  // -1: not told (non-x86)
    int model = -1;
    int stepping = -1;
    unsigned mhz = 0;  // 0: not known
    unsigned pageSize = 0;
};

struct NetworkAdapterFacts {
    std::string name;      // interface name
    unsigned index = 0;    // interface index
    unsigned arpType = 0;  // ARPHRD_* hardware type
    bool wireless = false;
    std::vector<uint8_t> hardwareAddress;
    std::string description;  // driver or device type, empty when not told
    std::string ipAddress;    // first IPv4 address, empty when none
    std::string ipMask;
    std::string gateway;  // default gateway through this interface, empty when none
    bool up = false;      // up and running: IFF_UP and IFF_RUNNING (its link works)
};

struct SystemFacts {
    OsFacts os;
    MemoryFacts memory;
    std::vector<DiskFacts> disks;  // real file systems in mount order, root first
    CpuFacts cpu;
    std::vector<NetworkAdapterFacts> adapters;  // loopback excluded, by interface index
    int networkError = 0;                       // the system error number when the interfaces could not be listed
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

// The size of a process's user address space (the kernel's TASK_SIZE: the addresses it
// may map), from the uname machine, the process's pointer width, /proc/cpuinfo text,
// /proc/self/maps text and the page size; 0 when it cannot be told.
// - 64-bit x86: the lower canonical half less the kernel's guard page, 2^47 - page with
//   4-level paging, 2^56 - page with 5-level paging (the kernel lists the CPU flag "la57"
//   only when it runs with 5-level paging).
// - A 32-bit process: 4 GiB - 2 pages under a 64-bit x86 kernel, 3 GiB (the usual split)
//   under a 32-bit kernel, unknown under other 64-bit kernels.
// - Other 64-bit machines: the user space is a power of two whose top holds the stack, so
//   the end of the highest user mapping (below 2^63) rounded up to a power of two.
uint64_t UserAddressSpaceSize(const std::string& machine, unsigned pointerBits, const std::string& cpuinfoText,
                              const std::string& mapsText, unsigned pageSize);

}  // namespace platform
