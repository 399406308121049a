/*
 * Gathers facts about the running Linux system: OS identity, memory, mounted disks, CPUs and
 * network adapters, mostly by reading files under /proc, /sys and /etc and by calling uname,
 * sysinfo, statvfs and getifaddrs. ReadSystemFacts calls the five readers in turn; each fills its
 * own struct and leaves fields at their defaults when a source is absent. The text parsers
 * (OsReleaseValue, ParseCpuInfo, ParseCpuList, DefaultGateway, UserAddressSpaceSize) take file
 * contents as strings and do no I/O themselves; the readers pass them the live files. Only a
 * network failure is reported, through networkError.
 */
#include "SystemFacts.h"

#include "Text.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace platform {

namespace {

// Returns the whole file, or an empty string when it cannot be opened, so callers cannot tell an
// absent file from an empty one.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Text up to the first newline, or the whole text when there is none, since substr clamps an npos
// length.
std::string FirstLine(const std::string& path) {
    const std::string text = ReadText(path);
    return std::string(Trim(text.substr(0, text.find('\n'))));
}

// Mount points escape blanks and tabs as octal (\040).
std::string UnescapeMountField(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Exactly three digits must follow the backslash, e.g. "/mnt/a\040b" becomes "/mnt/a b"
        // (0*64 + 4*8 + 0 = 32, a space); a shorter or non-numeric sequence is copied unchanged.
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(s[i + 2])) && std::isdigit(static_cast<unsigned char>(s[i + 3]))) {
            out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// ReadDiskFacts skips these types unless they are mounted at "/". Since tmpfs is listed here,
// KindOf's RamDisk answer can only reach a tmpfs root.
bool IsPseudoFileSystem(const std::string& type) {
    static const std::set<std::string> pseudo = {
        "proc",       "sysfs",  "devtmpfs",        "devpts",      "tmpfs",      "ramfs",      "cgroup",    "cgroup2",
        "securityfs", "pstore", "debugfs",         "tracefs",     "configfs",   "fusectl",    "mqueue",    "hugetlbfs",
        "bpf",        "autofs", "binfmt_misc",     "efivarfs",    "nsfs",       "rpc_pipefs", "selinuxfs", "squashfs",
        "overlay",    "rootfs", "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "devfs",      "nfsd"};
    return pseudo.count(type) > 0;
}

// Matches the folder itself or paths under it, but not siblings sharing a prefix: "/devices" is
// not under "/dev", because the comparison includes the slash.
bool UnderSystemFolder(const std::string& mountPoint) {
    for (const char* top : {"/proc", "/sys", "/dev", "/run"}) {
        std::string t = top;
        if (mountPoint == t || mountPoint.compare(0, t.size() + 1, t + "/") == 0) return true;
    }
    return false;
}

// Network types are recognised by file system name, then optical and RAM types; only then is the
// removable flag read from sysfs for devices under /dev/. Anything else is Fixed.
DiskKind KindOf(const std::string& device, const std::string& type) {
    if (type.rfind("nfs", 0) == 0 || type == "cifs" || type.rfind("smb", 0) == 0 || type == "9p" || type == "afs" ||
        type == "fuse.sshfs" || type == "ceph" || type == "glusterfs")
        return DiskKind::Remote;
    if (type == "iso9660" || type == "udf") return DiskKind::CdRom;
    if (type == "tmpfs" || type == "ramfs") return DiskKind::RamDisk;
    if (device.rfind("/dev/", 0) == 0) {
        // E.g. "/dev/sdb1" looks in /sys/class/block/sdb1; a partition has no removable file of
        // its own, so the parent disk's is read.
        std::string block = "/sys/class/block/" + device.substr(5);
        std::string removable = FirstLine(block + "/removable");
        if (removable.empty()) removable = FirstLine(block + "/../removable");  // a partition: ask its disk
        if (removable == "1") return DiskKind::Removable;
    }
    return DiskKind::Fixed;
}

// Empty for a null address or any family but IPv4.
std::string DottedIPv4(const sockaddr* address) {
    if (!address || address->sa_family != AF_INET) return {};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return text;
}

// Uses the last component of the device's driver link, e.g. a link ending in ".../drivers/foo"
// gives "foo". An adapter without a device link falls back to the DEVTYPE line of its uevent file;
// otherwise the result is empty.
std::string AdapterDescription(const std::string& name) {
    const std::string base = "/sys/class/net/" + name;
    char target[PATH_MAX] = {};
    ssize_t n = readlink((base + "/device/driver").c_str(), target, sizeof target - 1);
    if (n > 0) {
        std::string path(target, size_t(n));
        return path.substr(path.rfind('/') + 1);
    }
    std::istringstream uevent(ReadText(base + "/uevent"));
    for (std::string line; std::getline(uevent, line);)
        if (line.rfind("DEVTYPE=", 0) == 0) return std::string(Trim(line.substr(8)));
    return {};
}

}  // namespace

// The first line whose text starts with the key followed directly by '=' wins, so the key "NAME"
// matches neither "PRETTY_NAME=" nor "NAME_X=". A matching pair of quotes is stripped, then each
// backslash is dropped and the next character kept, e.g. PRETTY_NAME="A \"B\"" gives A "B". Empty
// when the key is absent.
std::string OsReleaseValue(const std::string& osReleaseText, const std::string& key) {
    std::istringstream in(osReleaseText);
    for (std::string line; std::getline(in, line);) {
        line = std::string(Trim(line));
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=') continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        std::string out;  // shell-style backslash escapes
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            out += value[i];
        }
        return out;
    }
    return {};
}

// Only the first processor's block counts: reading stops at the first blank line after some
// content, and emplace keeps the first value of a repeated key. Numeric fields must be whole
// non-negative integers or they become -1 ("6" gives 6, "6a" gives -1). Vendor, model name and MHz
// stay untouched when missing; MHz is rounded and kept only within (0, 10^6).
void ParseCpuInfo(const std::string& cpuinfoText, CpuFacts& cpu) {
    std::istringstream in(cpuinfoText);
    std::map<std::string, std::string> first;  // the first processor's block
    for (std::string line; std::getline(in, line);) {
        if (Trim(line).empty()) {
            if (!first.empty()) break;
            continue;
        }
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        first.emplace(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    auto number = [&](const char* key, int fallback) {
        auto it = first.find(key);
        if (it == first.end() || it->second.empty()) return fallback;
        char* end = nullptr;
        long v = std::strtol(it->second.c_str(), &end, 10);
        return (end && *end == '\0' && v >= 0 && v <= INT_MAX) ? int(v) : fallback;
    };
    if (auto it = first.find("vendor_id"); it != first.end()) cpu.vendorId = it->second;
    if (auto it = first.find("model name"); it != first.end()) cpu.modelName = it->second;
    cpu.family = number("cpu family", -1);
    cpu.model = number("model", -1);
    cpu.stepping = number("stepping", -1);
    if (auto it = first.find("cpu MHz"); it != first.end()) {
        double mhz = std::strtod(it->second.c_str(), nullptr);
        if (mhz > 0 && mhz < 1e6) cpu.mhz = unsigned(std::lround(mhz));
    }
}

// Parses the sysfs list form, e.g. "0-3,8" gives count 5 and mask 0x10F. Count includes CPUs
// numbered 64 and above, which the mask cannot hold. A malformed, reversed or above-65535 range is
// skipped whole.
uint64_t ParseCpuList(const std::string& listText, unsigned& count) {
    uint64_t mask = 0;
    count = 0;
    std::istringstream in{std::string(Trim(listText))};
    for (std::string range; std::getline(in, range, ',');) {
        range = std::string(Trim(range));
        if (range.empty()) continue;
        char* end = nullptr;
        unsigned long lo = std::strtoul(range.c_str(), &end, 10);
        unsigned long hi = lo;
        if (end && *end == '-') hi = std::strtoul(end + 1, &end, 10);
        if (!end || *end != '\0' || hi < lo || hi > 65535) continue;
        for (unsigned long cpu = lo; cpu <= hi; ++cpu) {
            ++count;
            if (cpu < 64) mask |= uint64_t(1) << cpu;
        }
    }
    return mask;
}

// /proc/net/route rows hold Iface, Destination, Gateway and Flags in hex. The first row for the
// interface with destination 0, the gateway flag set and a nonzero gateway is taken; empty when
// there is none.
std::string DefaultGateway(const std::string& routeText, const std::string& interfaceName) {
    std::istringstream in(routeText);
    std::string line;
    std::getline(in, line);  // heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags;
        if (!(fields >> iface >> destination >> gateway >> flags) || iface != interfaceName) continue;
        unsigned long dest = std::strtoul(destination.c_str(), nullptr, 16);
        unsigned long gw = std::strtoul(gateway.c_str(), nullptr, 16);
        unsigned long fl = std::strtoul(flags.c_str(), nullptr, 16);
        if (dest != 0 || !(fl & 0x2) || gw == 0)  // 0x2: RTF_GATEWAY
            continue;
        // The kernel prints the address as a host-order word of network-order bytes.
        return std::to_string(gw & 0xFF) + "." + std::to_string((gw >> 8) & 0xFF) + "." +
               std::to_string((gw >> 16) & 0xFF) + "." + std::to_string((gw >> 24) & 0xFF);
    }
    return {};
}

namespace {

// Any machine name containing "64" (such as x86_64 or aarch64), plus s390x and alpha.
bool Is64BitMachine(const std::string& machine) {
    return machine.find("64") != std::string::npos || machine == "s390x" || machine == "alpha";
}

// The "flags" line of the first processor in /proc/cpuinfo names `flag`.
bool CpuHasFlag(const std::string& cpuinfoText, const std::string& flag) {
    std::istringstream in(cpuinfoText);
    for (std::string line; std::getline(in, line);) {
        if (Trim(line).empty()) break;  // the first processor's block has ended
        auto colon = line.find(':');
        if (colon == std::string::npos || Trim(line.substr(0, colon)) != "flags") continue;
        std::istringstream flags(line.substr(colon + 1));
        for (std::string f; flags >> f;)
            if (f == flag) return true;
        return false;
    }
    return false;
}

// The end of the highest mapping below 2^63 (the upper half is the kernel's: x86-64
// lists its vsyscall page there).
uint64_t HighestUserMappingEnd(const std::string& mapsText) {
    uint64_t highest = 0;
    std::istringstream in(mapsText);
    for (std::string line; std::getline(in, line);) {
        auto dash = line.find('-');
        if (dash == std::string::npos) continue;
        char* end = nullptr;
        const char* text = line.c_str() + dash + 1;
        errno = 0;
        unsigned long long last = std::strtoull(text, &end, 16);
        if (end == text || errno != 0 || last > (uint64_t(1) << 63)) continue;
        highest = std::max<uint64_t>(highest, last);
    }
    return highest;
}

}  // namespace

// 32-bit process: on an x86_64 kernel 4 GiB minus two pages (4294959104 with 4096-byte pages), on
// other 64-bit kernels 0 for unknown, otherwise 3 GiB. 64-bit process on x86_64: 2^47 minus a
// page, or 2^56 minus a page when la57 is flagged. Elsewhere the highest user mapping end is
// rounded up to a power of two, e.g. an end just under 2^48 gives 2^48. Any other pointer width,
// or an empty maps text, gives 0.
uint64_t UserAddressSpaceSize(const std::string& machine, unsigned pointerBits, const std::string& cpuinfoText,
                              const std::string& mapsText, unsigned pageSize) {
    const uint64_t page = pageSize ? pageSize : 4096;
    if (pointerBits == 32) {
        if (machine == "x86_64") return (uint64_t(1) << 32) - 2 * page;
        return Is64BitMachine(machine) ? 0 : uint64_t(3) << 30;
    }
    if (pointerBits != 64) return 0;
    if (machine == "x86_64") return (uint64_t(1) << (CpuHasFlag(cpuinfoText, "la57") ? 56 : 47)) - page;
    const uint64_t highest = HighestUserMappingEnd(mapsText);
    if (highest == 0) return 0;
    uint64_t size = 1;
    while (size < highest) size <<= 1;
    return size;
}

// uname fields stay empty if uname fails; os-release is read from /etc, then /usr/lib, and
// prettyName is empty when neither has it.
OsFacts ReadOsFacts() {
    OsFacts os;
    utsname u{};
    if (uname(&u) == 0) {
        os.kernelName = u.sysname;
        os.kernelRelease = u.release;
        os.kernelVersion = u.version;
        os.machine = u.machine;
    }
    std::string release = ReadText("/etc/os-release");
    if (release.empty()) release = ReadText("/usr/lib/os-release");
    os.prettyName = OsReleaseValue(release, "PRETTY_NAME");
    return os;
}

// sysinfo counts are in mem_unit bytes, with 0 treated as 1. availableRam starts as free RAM and
// is replaced by MemAvailable only when /proc/meminfo has that line, since the lambda writes
// nothing on a miss.
MemoryFacts ReadMemoryFacts() {
    MemoryFacts m;
    struct sysinfo si {};
    if (sysinfo(&si) == 0) {
        const uint64_t unit = si.mem_unit ? si.mem_unit : 1;
        m.totalRam = uint64_t(si.totalram) * unit;
        m.availableRam = uint64_t(si.freeram) * unit;
        m.totalSwap = uint64_t(si.totalswap) * unit;
        m.freeSwap = uint64_t(si.freeswap) * unit;
    }
    // The key must start a line, either at the start of the text or after a newline, so it cannot
    // match inside a longer name. Values are in kB, e.g. "MemAvailable:  2048 kB" gives 2097152
    // bytes.
    auto kilobytes = [](const std::string& text, const std::string& key, uint64_t& out) {
        auto at = text.find("\n" + key + ":");
        if (at == std::string::npos && text.compare(0, key.size() + 1, key + ":") == 0)
            at = 0;
        else if (at != std::string::npos)
            ++at;
        else
            return;
        out = std::strtoull(text.c_str() + at + key.size() + 1, nullptr, 10) * 1024;
    };
    kilobytes(ReadText("/proc/meminfo"), "MemAvailable", m.availableRam);
    kilobytes(ReadText("/proc/self/status"), "VmSize", m.processAddressSpace);
    utsname u{};
    long page = sysconf(_SC_PAGESIZE);
    if (uname(&u) == 0)
        m.userAddressSpace =
            UserAddressSpaceSize(u.machine, unsigned(sizeof(void*) * CHAR_BIT), ReadText("/proc/cpuinfo"),
                                 ReadText("/proc/self/maps"), page > 0 ? unsigned(page) : 4096);
    return m;
}

std::vector<DiskFacts> ReadDiskFacts() {
    std::vector<DiskFacts> disks;
    std::set<dev_t> seen;
    std::istringstream mounts(ReadText("/proc/self/mounts"));
    std::vector<DiskFacts> candidates;
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        DiskFacts d;
        if (!(fields >> d.device >> d.mountPoint >> d.fsType)) continue;
        d.device = UnescapeMountField(d.device);
        d.mountPoint = UnescapeMountField(d.mountPoint);
        const bool root = d.mountPoint == "/";
        // The root is kept even on a type listed as pseudo, such as overlay or tmpfs.
        if (!root && (IsPseudoFileSystem(d.fsType) || UnderSystemFolder(d.mountPoint))) continue;
        candidates.push_back(d);
    }
    // Root first, the rest in mount order; a device mounted twice is listed once.
    std::stable_partition(candidates.begin(), candidates.end(), [](const DiskFacts& d) { return d.mountPoint == "/"; });
    for (auto& d : candidates) {
        struct stat st {};
        struct statvfs fs {};
        // Because seen is keyed by device number and the root comes first, the first mount of each
        // device is the one kept.
        if (stat(d.mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !seen.insert(st.st_dev).second)
            continue;  // bind-mounted files (containers) are not disks
        if (statvfs(d.mountPoint.c_str(), &fs) != 0) continue;
        // f_frsize is the unit of the block counts; f_bsize stands in when it is 0. freeBytes uses
        // f_bfree, which includes blocks reserved for the superuser.
        const uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
        d.totalBytes = uint64_t(fs.f_blocks) * unit;
        d.freeBytes = uint64_t(fs.f_bfree) * unit;
        d.kind = KindOf(d.device, d.fsType);
        disks.push_back(d);
    }
    return disks;
}

CpuFacts ReadCpuFacts() {
    CpuFacts cpu;
    utsname u{};
    if (uname(&u) == 0) cpu.machine = u.machine;
    ParseCpuInfo(ReadText("/proc/cpuinfo"), cpu);
    cpu.onlineMask = ParseCpuList(ReadText("/sys/devices/system/cpu/online"), cpu.onlineCount);
    // When the online list is unreadable or empty, CPUs 0 to n-1 are assumed online, e.g. n = 4
    // gives mask 0xF; 64 or more sets every bit, since a shift by 64 would be undefined.
    if (cpu.onlineCount == 0) {
        long n = sysconf(_SC_NPROCESSORS_ONLN);
        cpu.onlineCount = n > 0 ? unsigned(n) : 1;
        cpu.onlineMask = cpu.onlineCount >= 64 ? ~uint64_t(0) : (uint64_t(1) << cpu.onlineCount) - 1;
    }
    long page = sysconf(_SC_PAGESIZE);
    cpu.pageSize = page > 0 ? unsigned(page) : 4096;
    return cpu;
}

// getifaddrs yields one entry per address, so entries are merged by name: the packet entry
// supplies index, hardware type and up to 8 address bytes, and only the first IPv4 address is
// kept. Loopback names are gathered to be left out.
bool ReadNetworkFacts(std::vector<NetworkAdapterFacts>& adapters, int& error) {
    adapters.clear();
    error = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        error = errno;
        return false;
    }
    std::map<std::string, NetworkAdapterFacts> byName;
    std::set<std::string> loopback;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        const std::string name = a->ifa_name;
        if (a->ifa_flags & IFF_LOOPBACK) {
            loopback.insert(name);
            continue;
        }
        auto& adapter = byName[name];
        adapter.name = name;
        // Needs both UP and RUNNING; each entry for the name overwrites it.
        adapter.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
        if (!a->ifa_addr) continue;
        if (a->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            adapter.index = unsigned(ll->sll_ifindex);
            adapter.arpType = ll->sll_hatype;
            adapter.hardwareAddress.assign(ll->sll_addr, ll->sll_addr + std::min<size_t>(ll->sll_halen, 8));
        } else if (a->ifa_addr->sa_family == AF_INET && adapter.ipAddress.empty()) {
            adapter.ipAddress = DottedIPv4(a->ifa_addr);
            adapter.ipMask = DottedIPv4(a->ifa_netmask);
        }
    }
    freeifaddrs(list);

    const std::string routes = ReadText("/proc/net/route");
    for (auto& [name, adapter] : byName) {
        if (loopback.count(name) || adapter.arpType == ARPHRD_LOOPBACK) continue;
        // An adapter without a packet entry gets its index from if_nametoindex, which is 0 for an
        // unknown name.
        if (adapter.index == 0) adapter.index = if_nametoindex(name.c_str());
        struct stat st {};
        adapter.wireless = stat(("/sys/class/net/" + name + "/wireless").c_str(), &st) == 0 ||
                           stat(("/sys/class/net/" + name + "/phy80211").c_str(), &st) == 0;
        adapter.description = AdapterDescription(name);
        adapter.gateway = DefaultGateway(routes, name);
        adapters.push_back(adapter);
    }
    // std::sort is not stable, so adapters with equal indexes may come out in any order.
    std::sort(adapters.begin(), adapters.end(),
              [](const NetworkAdapterFacts& a, const NetworkAdapterFacts& b) { return a.index < b.index; });
    return true;
}

SystemFacts ReadSystemFacts() {
    SystemFacts facts;
    facts.os = ReadOsFacts();
    facts.memory = ReadMemoryFacts();
    facts.disks = ReadDiskFacts();
    facts.cpu = ReadCpuFacts();
    int error = 0;
    // errno is stored, or -1 when getifaddrs failed with errno 0, so a nonzero networkError always
    // marks a failure.
    if (!ReadNetworkFacts(facts.adapters, error)) facts.networkError = error ? error : -1;
    return facts;
}

}  // namespace platform
