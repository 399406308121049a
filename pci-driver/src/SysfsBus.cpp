// The real PCI bus, read from the kernel's sysfs tree.  Read only: the kernel's drivers
// own these devices, so registration and every byte transfer are refused with an
// ordinary status and nothing is ever written or mapped, with one exception asked for
// explicitly: the serial EEPROM of a PLX bridge that no driver holds, read as root
// through the EEPROM control byte of its register window.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "PciBus.h"
#include "PlxRegisterAccess.h"

namespace pcidrv {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t ResourceIo = 0x100;
constexpr std::uint64_t ResourceMemory = 0x200;
constexpr std::uint64_t ResourceUnset = 0x20000000;
constexpr std::uint32_t ConfigBytesWanted = 256;
constexpr std::uint32_t EepromControl = 0x6F;
constexpr const char* LiveBusReason = "register access is off on a live bus";

// Up to `limit` bytes of a sysfs file with one open and as few reads as the kernel needs;
// a stream would read ahead in big blocks, and a PCI Express function's config file
// costs its full 4,096 bytes then.
std::string ReadSmallFile(const fs::path& path, std::size_t limit) {
    std::string bytes(limit, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, bytes.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

// "DDDD:BB:SS.F"
bool ParseDeviceName(const std::string& name, std::uint32_t& domain, Location& location) {
    unsigned d = 0, b = 0, s = 0, f = 0;
    char tail = 0;
    if (name.size() != 12 || std::sscanf(name.c_str(), "%4x:%2x:%2x.%1x%c", &d, &b, &s, &f, &tail) != 4) {
        return false;
    }
    domain = d;
    location = {b, s, f};
    return true;
}

bool ReadHexFile(const fs::path& path, std::uint64_t& value) {
    std::istringstream in(ReadSmallFile(path, 64));
    std::string text;
    if (!(in >> text)) return false;
    try {
        std::size_t used = 0;
        value = std::stoull(text, &used, 16);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

struct DeviceEntry {
    fs::path folder;
    bool configRead = false;
    std::vector<std::uint8_t> config;  // what the kernel returned: 64 bytes for a normal user
    bool resourcesRead = false;
    WinDriverResourceList resources{};
};

bool IsPlxBridge(const std::vector<std::uint8_t>& config) {
    if (config.size() < 4 || (config[0] | config[1] << 8) != 0x10B5) return false;
    const int device = config[2] | config[3] << 8;
    return device == 0x9054 || device == 0x9056 || device == 0x9080;
}

class SysfsBus final : public PciBus {
public:
    explicit SysfsBus(const DriverSetup& setup)
        : root_(setup.sysfsRoot),
          log_(setup.log),
          observer_(setup.writeObserver),
          readPlxEeprom_(setup.readPlxEeprom),
          privileged_(setup.privileged ? setup.privileged : [] { return ::geteuid() == 0; }),
          openRegisters_(setup.openRegisters ? setup.openRegisters : &OpenSysfsRegisterWindow) {}

    const char* Name() const override { return "sysfs"; }

    ~SysfsBus() override { ReleaseWindows(); }

    std::vector<FoundDevice> Scan() override {
        ReleaseWindows();
        devices_.clear();
        shortConfigLogged_ = false;
        std::vector<FoundDevice> found;
        int otherDomains = 0;
        std::error_code ec;
        for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
            std::uint32_t domain = 0;
            Location location;
            if (!ParseDeviceName(it->path().filename().string(), domain, location)) continue;
            if (domain != 0) {
                ++otherDomains;
                continue;
            }
            DeviceEntry& entry = devices_[location];
            entry.folder = it->path();
            // The IDs come from the configuration bytes the sniff reads anyway (one file,
            // read once per scan); the kernel's own files only when those are missing.
            LoadConfig(entry);
            entry.configRead = true;
            std::uint64_t vendor = 0, device = 0;
            if (entry.config.size() >= 4) {
                vendor = entry.config[0] | entry.config[1] << 8;
                device = entry.config[2] | entry.config[3] << 8;
            } else if (!ReadHexFile(it->path() / "vendor", vendor) || !ReadHexFile(it->path() / "device", device)) {
                Log("PCI device " + it->path().filename().string() + " skipped: its IDs could not be read", 1);
                devices_.erase(location);
                continue;
            }
            found.push_back({location, static_cast<std::uint32_t>(vendor), static_cast<std::uint32_t>(device)});
        }
        if (ec) Log("PCI bus folder " + root_.string() + " could not be listed: " + ec.message(), 255);
        // The driver's records carry no domain number.
        if (otherDomains > 0) {
            Log(std::to_string(otherDomains) + " PCI devices outside domain 0000 not listed", 1);
        }
        std::sort(found.begin(), found.end(),
                  [](const FoundDevice& a, const FoundDevice& b) { return a.location < b.location; });
        return found;
    }

    std::uint32_t Resources(const Location& location, WinDriverResourceList& out) override {
        DeviceEntry* entry = Find(location);
        if (!entry) return WinDriverStatusDeviceNotFound;
        if (!entry->resourcesRead) {
            LoadResources(*entry);
            entry->resourcesRead = true;
        }
        out = entry->resources;
        return WinDriverStatusSuccess;
    }

    std::uint32_t ReadConfig(const Location& location, std::uint32_t offset, std::uint32_t count,
                             std::uint8_t* out) override {
        DeviceEntry* entry = Find(location);
        if (!entry) return WinDriverStatusDeviceNotFound;
        if (!entry->configRead) {
            LoadConfig(*entry);
            entry->configRead = true;
        }
        if (offset >= ConfigBytesWanted || count > ConfigBytesWanted - offset) return WinDriverStatusInvalidParameter;
        if (offset + count > entry->config.size()) {
            // Bytes the kernel did not show are never reported as read.
            if (!shortConfigLogged_ && entry->config.size() > 0 && entry->config.size() < ConfigBytesWanted) {
                shortConfigLogged_ = true;
                Log("The kernel shows only the first " + std::to_string(entry->config.size()) +
                        " bytes of PCI configuration space to a normal user (first seen at " +
                        entry->folder.filename().string() + "); run as root to read the rest",
                    1);
            }
            return WinDriverStatusError;
        }
        std::memcpy(out, entry->config.data() + offset, count);
        return WinDriverStatusSuccess;
    }

    // A refusal puts its reason into the registration's description, so the caller can
    // say why in one line instead of reporting a device failure.
    std::uint32_t Register(WinDriverCardRegistration& registration) override {
        registration.cardHandle = 0;
        ReleaseWindows();
        if (!registrationLogged_) {
            registrationLogged_ = true;
            Log(std::string("Real PCI bus: cards are listed and read only; registering one and byte access are "
                            "refused (the kernel's drivers own the devices)") +
                    (readPlxEeprom_ ? ", except to read the EEPROM of a PLX bridge no driver holds" : ""),
                0);
        }
        std::string why;
        Granted grant;
        if (!Grant(registration.card, grant, why)) {
            std::snprintf(registration.description, sizeof registration.description, "%s", why.c_str());
            return WinDriverStatusInsufficientResources;
        }
        const std::uint32_t handle = nextHandle_++;
        granted_[handle] = std::move(grant);
        registration.cardHandle = handle;
        return WinDriverStatusSuccess;
    }

    // The card library reads the EEPROM after its check has unregistered the card, so the
    // window stays usable until the next registration, scan or close, which put the
    // control register back as it was.
    std::uint32_t Unregister(WinDriverCardRegistration& registration) override {
        auto it = granted_.find(registration.cardHandle);
        if (registration.cardHandle == 0 || it == granted_.end() || !it->second.registered) {
            return WinDriverStatusInvalidHandle;
        }
        it->second.registered = false;
        return WinDriverStatusSuccess;
    }

    std::uint32_t Transfer(const ByteTransfer& t) override {
        const auto refuse = [&] {
            if (t.Read()) std::memset(t.data, 0, t.byteCount);
            return WinDriverStatusInsufficientResources;
        };
        // Only single bytes of a granted card's register window: the EEPROM control byte,
        // and the hard-wired ID (0x70..0x73) to read.
        if (t.unitBytes != 1 || t.byteCount != 1) return refuse();
        for (auto& [handle, g] : granted_) {
            if (t.Memory() != g.memory || t.address < g.start || t.address - g.start >= 0x100) continue;
            const auto offset = static_cast<std::uint32_t>(t.address - g.start);
            if (t.Read()) {
                if (offset != EepromControl && (offset < 0x70 || offset > 0x73)) return refuse();
                return g.access->ReadByte(offset, *t.data) ? WinDriverStatusSuccess : refuse();
            }
            if (observer_) observer_(WriteKey{g.location.bus, g.location.slot, g.location.function, g.bar, offset});
            if (offset != EepromControl) return refuse();
            return g.access->WriteByte(offset, *t.data) ? WinDriverStatusSuccess : refuse();
        }
        return refuse();
    }

private:
    struct Granted {
        Location location;
        std::string name;
        std::unique_ptr<PlxRegisterAccess> access;
        bool memory = false;
        std::uint64_t start = 0;
        std::uint32_t bar = 0;
        std::uint8_t savedControl = 0;
        bool registered = true;
    };

    void ReleaseWindows() {
        for (auto& [handle, g] : granted_) {
            if (!g.access->WriteByte(EepromControl, g.savedControl)) {
                Log("PLX EEPROM: the control register of " + g.name + " could not be put back", 255);
            }
        }
        granted_.clear();
    }

    // Whether this registration may have the card's register window; `why` when not.
    bool Grant(const WinDriverResourceList& card, Granted& g, std::string& why) {
        why = LiveBusReason;
        const auto [location, entry] = Owner(card);
        if (!entry) return false;
        if (!entry->configRead) {
            LoadConfig(*entry);
            entry->configRead = true;
        }
        if (!IsPlxBridge(entry->config)) return false;
        if (!readPlxEeprom_) {
            why += "; EEPROM reading not asked for";
            return false;
        }
        const std::string name = entry->folder.filename().string();
        std::error_code ec;
        const fs::path driverLink = entry->folder / "driver";
        if (fs::symlink_status(driverLink, ec).type() != fs::file_type::not_found) {
            why = "the kernel driver " + fs::read_symlink(driverLink, ec).filename().string() + " holds the device";
            return false;
        }
        if (!privileged_()) {
            why = "reading a PLX EEPROM needs root";
            return false;
        }
        // The register window: BAR 1 (I/O on these chips), else BAR 0.
        const WinDriverResourceItem* window = nullptr;
        for (std::uint32_t want : {1u, 0u}) {
            for (std::uint32_t i = 0; i < entry->resources.itemCount && !window; ++i) {
                const WinDriverResourceItem& item = entry->resources.items[i];
                if ((item.type == WinDriverItemIo && item.IoBar() == want) ||
                    (item.type == WinDriverItemMemory && item.memoryBar == want)) {
                    window = &item;
                }
            }
            if (window) break;
        }
        if (!window) {
            why = "the card shows no register window (BAR 0 or 1)";
            return false;
        }
        g.memory = window->type == WinDriverItemMemory;
        g.bar = g.memory ? window->memoryBar : window->IoBar();
        g.start = window->address;
        const std::uint64_t size = g.memory ? window->length : window->IoLength();
        g.access = openRegisters_((entry->folder / ("resource" + std::to_string(g.bar))).string(), g.memory, size, why);
        if (!g.access) return false;
        if (!g.access->ReadByte(EepromControl, g.savedControl)) {
            why = "its EEPROM control register could not be read";
            return false;
        }
        g.location = location;
        g.name = name;
        Log("PLX EEPROM of " + name + " read through BAR " + std::to_string(g.bar), 0);
        return true;
    }

    // The device whose resources hold the registration's first memory or I/O item.
    std::pair<Location, DeviceEntry*> Owner(const WinDriverResourceList& card) {
        for (std::uint32_t i = 0; i < card.itemCount && i < WinDriverMaxItems; ++i) {
            const WinDriverResourceItem& item = card.items[i];
            if (item.type != WinDriverItemMemory && item.type != WinDriverItemIo) continue;
            for (auto& [location, entry] : devices_) {
                if (!entry.resourcesRead) continue;
                for (std::uint32_t k = 0; k < entry.resources.itemCount; ++k) {
                    const WinDriverResourceItem& own = entry.resources.items[k];
                    if (own.type == item.type && own.address == item.address) return {location, &entry};
                }
            }
            break;
        }
        return {{}, nullptr};
    }

    DeviceEntry* Find(const Location& location) {
        auto it = devices_.find(location);
        if (it != devices_.end()) return &it->second;
        // A request before any scan: look the device up by its folder name.
        char name[16];
        std::snprintf(name, sizeof name, "0000:%02x:%02x.%x", location.bus & 0xFF, location.slot & 0xFF,
                      location.function & 0x7);
        std::error_code ec;
        if (location.bus > 0xFF || location.slot > 0x1F || location.function > 7 ||
            !fs::is_directory(root_ / name, ec)) {
            return nullptr;
        }
        DeviceEntry& entry = devices_[location];
        entry.folder = root_ / name;
        return &entry;
    }

    void LoadConfig(DeviceEntry& entry) {
        // The file's size is no guide (it claims 256 or 4096 to everyone): read what the
        // report shows and count what came.
        const std::string bytes = ReadSmallFile(entry.folder / "config", ConfigBytesWanted);
        entry.config.assign(bytes.begin(), bytes.end());
        if (entry.config.empty()) {
            Log("Configuration space of PCI device " + entry.folder.filename().string() + " could not be read", 1);
        }
    }

    void LoadResources(DeviceEntry& entry) {
        WinDriverResourceList& list = entry.resources;
        list = {};
        // Seven lines of 57 bytes on a normal function; more only on bridges and SR-IOV.
        std::istringstream in(ReadSmallFile(entry.folder / "resource", 6 * 57));
        std::string line;
        // Lines 0..5 are the BARs; the ROM and bridge windows that follow are not card items.
        for (std::uint32_t bar = 0; bar < 6 && std::getline(in, line); ++bar) {
            std::istringstream fields(line);
            std::string startText, endText, flagsText;
            if (!(fields >> startText >> endText >> flagsText)) continue;
            std::uint64_t start = 0, end = 0, flags = 0;
            try {
                start = std::stoull(startText, nullptr, 16);
                end = std::stoull(endText, nullptr, 16);
                flags = std::stoull(flagsText, nullptr, 16);
            } catch (...) {
                continue;
            }
            if ((flags & ResourceUnset) || end < start || (start == 0 && end == 0)) continue;
            if (list.itemCount >= WinDriverMaxItems) break;
            WinDriverResourceItem& item = list.items[list.itemCount];
            item = {};
            if (flags & ResourceMemory) {
                item.type = WinDriverItemMemory;
                item.address = start;
                item.length = end - start + 1;
                // Nothing is mapped: a device the kernel owns is never mapped here.
                item.transferAddress = 0;
                item.userAddress = 0;
                item.memoryBar = bar;
            } else if (flags & ResourceIo) {
                item.type = WinDriverItemIo;
                item.SetIo(start, static_cast<std::uint32_t>(end - start + 1), bar);
            } else {
                continue;
            }
            ++list.itemCount;
        }
        // The kernel's IRQ, not configuration byte 0x3C (firmware's legacy value); 0 is none.
        std::uint64_t irq = 0;
        std::istringstream irqFile(ReadSmallFile(entry.folder / "irq", 16));
        if (irqFile >> irq && irq != 0 && list.itemCount < WinDriverMaxItems) {
            WinDriverResourceItem& item = list.items[list.itemCount++];
            item = {};
            item.type = WinDriverItemInterrupt;
            item.address = static_cast<std::uint32_t>(irq);
        }
    }

    void Log(const std::string& text, int code) {
        if (log_) log_(text, code);
    }

    fs::path root_;
    LogSink log_;
    std::map<Location, DeviceEntry> devices_;
    WriteObserver observer_;
    bool readPlxEeprom_;
    std::function<bool()> privileged_;
    PlxRegisterOpener openRegisters_;
    std::map<std::uint32_t, Granted> granted_;
    std::uint32_t nextHandle_ = 1;
    bool shortConfigLogged_ = false;
    bool registrationLogged_ = false;
};

}  // namespace

std::unique_ptr<PciBus> OpenSysfsBus(const DriverSetup& setup) {
    std::error_code ec;
    if (!fs::is_directory(setup.sysfsRoot, ec)) {
        if (setup.log) setup.log("Real PCI bus: no sysfs folder " + setup.sysfsRoot, 1);
        return nullptr;
    }
    if (setup.log) setup.log("Real PCI bus read from " + setup.sysfsRoot, 0);
    return std::make_unique<SysfsBus>(setup);
}

}  // namespace pcidrv
