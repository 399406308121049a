// The real PCI bus, read from the kernel's sysfs tree.  Read only: the kernel's drivers
// own these devices, so registration and every byte transfer are refused with an
// ordinary status and nothing is ever written or mapped.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pci-driver/PciBus.h"

namespace pcidrv {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t ResourceIo = 0x100;
constexpr std::uint64_t ResourceMemory = 0x200;
constexpr std::uint64_t ResourceUnset = 0x20000000;
constexpr std::uint32_t ConfigBytesWanted = 256;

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
    std::ifstream in(path);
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

class SysfsBus final : public PciBus {
public:
    SysfsBus(fs::path root, LogSink log) : root_(std::move(root)), log_(std::move(log)) {}

    const char* Name() const override { return "sysfs"; }

    std::vector<FoundDevice> Scan() override {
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

    std::uint32_t Register(WinDriverCardRegistration& registration) override {
        registration.cardHandle = 0;
        if (!registrationLogged_) {
            registrationLogged_ = true;
            Log("Real PCI bus: cards are listed and read only; registering one and byte access are refused "
                "(the kernel's drivers own the devices)",
                0);
        }
        return WinDriverStatusInsufficientResources;
    }

    std::uint32_t Unregister(WinDriverCardRegistration&) override { return WinDriverStatusInvalidHandle; }

    std::uint32_t Transfer(bool read, bool, std::uint64_t, std::uint8_t* data, std::uint32_t byteCount,
                           std::uint32_t, bool) override {
        if (read) std::memset(data, 0, byteCount);
        return WinDriverStatusInsufficientResources;
    }

    const std::map<WriteKey, std::uint64_t>& WriteCounts() const override { return writes_; }

private:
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
        // The file's size is no guide (it claims 256 or 4096 to everyone): read to the end.
        std::ifstream in(entry.folder / "config", std::ios::binary);
        entry.config.resize(ConfigBytesWanted);
        in.read(reinterpret_cast<char*>(entry.config.data()), ConfigBytesWanted);
        entry.config.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        if (entry.config.empty()) {
            Log("Configuration space of PCI device " + entry.folder.filename().string() + " could not be read", 1);
        }
    }

    void LoadResources(DeviceEntry& entry) {
        WinDriverResourceList& list = entry.resources;
        list = {};
        std::ifstream in(entry.folder / "resource");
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
        std::ifstream irqFile(entry.folder / "irq");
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
    std::map<WriteKey, std::uint64_t> writes_;  // stays empty: nothing is written here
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
    return std::make_unique<SysfsBus>(setup.sysfsRoot, setup.log);
}

}  // namespace pcidrv
