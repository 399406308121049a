// The real PCI bus, read from the kernel's sysfs tree.  Read only: the kernel's drivers
// own these devices, so registration and every byte transfer are refused with an
// ordinary status and nothing is ever written or mapped, with one exception asked for
// explicitly: the serial EEPROM of a PLX bridge that no driver holds, read as root
// through the EEPROM control byte of its register window.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "pcidrv/PciBus.h"
#include "pcidrv/PlxRegisterAccess.h"
#include "windriver/PlxControlByte.h"

namespace pcidrv {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kResourceIo = 0x100;
constexpr std::uint64_t kResourceMemory = 0x200;
constexpr std::uint64_t kResourceUnset = 0x20000000;
constexpr std::uint32_t kConfigBytesWanted = 256;
constexpr std::uint32_t kEepromControl = plxcontrol::kOffset;
constexpr const char* kLiveBusReason = "register access is off on a live bus";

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

// "DDDD:BB:SS.F", the domain 4 to 6 hex digits (a volume-management domain has 5).
bool ParseDeviceName(const std::string& name, Location& location) {
    unsigned d = 0, b = 0, s = 0, f = 0;
    char tail = 0;
    const std::size_t colon = name.find(':');
    if (colon < 4 || colon > 6 || name.size() != colon + 8 ||
        name.find_first_not_of("0123456789abcdefABCDEF") != colon ||
        std::sscanf(name.c_str(), "%6x:%2x:%2x.%1x%c", &d, &b, &s, &f, &tail) != 4 || s > 0x1F || f > 7) {
        return false;
    }
    location = {d << kDomainShift | b, s, f};
    return true;
}

std::string DeviceName(const Location& location) {
    char name[24];
    std::snprintf(name, sizeof name, "%04x:%02x:%02x.%x", location.bus >> kDomainShift, location.bus & 0xFF,
                  location.slot & 0xFF, location.function & 0x7);
    return name;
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
    windriver::WinDriverResourceList resources{};
};

// The chips whose EEPROM this reader knows (the chip-ID byte picks the command length);
// 0 for any other device.
std::uint8_t PlxChipId(const std::vector<std::uint8_t>& config) {
    if (config.size() < 4 || (config[0] | config[1] << 8) != 0x10B5) return 0;
    const int device = config[2] | config[3] << 8;
    return device == 0x9056 || device == 0x9080 ? static_cast<std::uint8_t>(device & 0xFF) : 0;
}

// An exclusive flock on a card's `resource` file, held for the whole EEPROM read.
class CardLock {
public:
    CardLock() = default;
    CardLock(const CardLock&) = delete;
    CardLock& operator=(const CardLock&) = delete;
    CardLock(CardLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    CardLock& operator=(CardLock&& other) noexcept {
        if (this != &other) {
            Release();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~CardLock() { Release(); }

    // False with `why` when the file cannot be opened or another reader keeps it past `wait`.
    bool Take(const fs::path& file, std::chrono::milliseconds wait, std::string& why) {
        Release();
        fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0) {
            why = file.string() + " could not be opened to lock the card: " + std::strerror(errno);
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                why = errno == EWOULDBLOCK
                          ? "busy: another EEPROM read holds the card (waited " + std::to_string(wait.count()) + " ms)"
                          : "the card could not be locked: " + std::string(std::strerror(errno));
                Release();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    void Release() {
        if (fd_ >= 0) ::close(fd_);  // closing the last descriptor drops the lock
        fd_ = -1;
    }
    int fd_ = -1;
};

class SysfsBus final : public PciBus {
public:
    explicit SysfsBus(const DriverSetup& setup)
        : root_(setup.sysfsRoot), log_(setup.log), observer_(setup.writeObserver), readPlxEeprom_(setup.readPlxEeprom),
          privileged_(setup.privileged ? setup.privileged : [] { return ::geteuid() == 0; }),
          openRegisters_(setup.openRegisters ? setup.openRegisters : &OpenSysfsRegisterWindow),
          consent_(setup.eepromConsent), busyWait_(setup.eepromBusyWait) {}

    const char* Name() const override { return "sysfs"; }

    ~SysfsBus() override { ReleaseWindows(); }

    std::vector<FoundDevice> Scan() override {
        ReleaseWindows();
        devices_.clear();
        shortConfigLogged_ = false;
        consentAsked_ = false;
        consentGiven_ = false;
        std::vector<FoundDevice> found;
        std::error_code ec;
        for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
            Location location;
            if (!ParseDeviceName(it->path().filename().string(), location)) continue;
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
        std::sort(found.begin(), found.end(),
                  [](const FoundDevice& a, const FoundDevice& b) { return a.location < b.location; });
        return found;
    }

    std::uint32_t Resources(const Location& location, windriver::WinDriverResourceList& out) override {
        DeviceEntry* entry = Find(location);
        if (!entry) return windriver::kWinDriverStatusDeviceNotFound;
        if (!entry->resourcesRead) {
            LoadResources(*entry);
            entry->resourcesRead = true;
        }
        out = entry->resources;
        return windriver::kWinDriverStatusSuccess;
    }

    std::uint32_t ReadConfig(const Location& location, std::uint32_t offset, std::uint32_t count,
                             std::uint8_t* out) override {
        DeviceEntry* entry = Find(location);
        if (!entry) return windriver::kWinDriverStatusDeviceNotFound;
        if (!entry->configRead) {
            LoadConfig(*entry);
            entry->configRead = true;
        }
        if (offset >= kConfigBytesWanted || count > kConfigBytesWanted - offset)
            return windriver::kWinDriverStatusInvalidParameter;
        if (offset + count > entry->config.size()) {
            // Bytes the kernel did not show are never reported as read.
            if (!shortConfigLogged_ && entry->config.size() > 0 && entry->config.size() < kConfigBytesWanted) {
                shortConfigLogged_ = true;
                Log("The kernel shows only the first " + std::to_string(entry->config.size()) +
                        " bytes of PCI configuration space to a normal user (first seen at " +
                        entry->folder.filename().string() + "); run as root to read the rest",
                    1);
            }
            return windriver::kWinDriverStatusError;
        }
        std::memcpy(out, entry->config.data() + offset, count);
        return windriver::kWinDriverStatusSuccess;
    }

    // A refusal puts its reason into the registration's description, so the caller can
    // say why in one line instead of reporting a device failure.
    std::uint32_t Register(windriver::WinDriverCardRegistration& registration) override {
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
            return windriver::kWinDriverStatusInsufficientResources;
        }
        const std::uint32_t handle = nextHandle_++;
        granted_[handle] = std::move(grant);
        registration.cardHandle = handle;
        return windriver::kWinDriverStatusSuccess;
    }

    // The card library reads the EEPROM after its check has unregistered the card, so the
    // window stays usable until the next registration, scan or close, which put the
    // control register back as it was.
    std::uint32_t Unregister(windriver::WinDriverCardRegistration& registration) override {
        auto it = granted_.find(registration.cardHandle);
        if (registration.cardHandle == 0 || it == granted_.end() || !it->second.registered) {
            return windriver::kWinDriverStatusInvalidHandle;
        }
        it->second.registered = false;
        return windriver::kWinDriverStatusSuccess;
    }

    std::uint32_t Transfer(const ByteTransfer& t) override {
        const auto refuse = [&] {
            if (t.Read()) std::memset(t.data, 0, t.byteCount);
            return windriver::kWinDriverStatusInsufficientResources;
        };
        // Only single bytes of a granted card's register window: the EEPROM control byte,
        // and the hard-wired ID (0x70..0x73) to read.
        if (t.unitBytes != 1 || t.byteCount != 1) return refuse();
        for (auto& [handle, g] : granted_) {
            if (t.Memory() != g.memory || t.address < g.start || t.address - g.start >= 0x100) continue;
            const auto offset = static_cast<std::uint32_t>(t.address - g.start);
            if (t.Read()) {
                if (offset != kEepromControl && (offset < 0x70 || offset > 0x73)) return refuse();
                return g.access->ReadByte(offset, *t.data) ? windriver::kWinDriverStatusSuccess : refuse();
            }
            if (observer_) observer_(WriteKey{g.location.bus, g.location.slot, g.location.function, g.bar, offset});
            if (offset != kEepromControl) return refuse();
            // Only the EEPROM lines of the request reach the chip; reload and reset stay 0.
            g.touched = true;
            const std::uint8_t value = plxcontrol::ControlWrite(g.savedControl, *t.data, g.chipId);
            return g.access->WriteByte(offset, value) ? windriver::kWinDriverStatusSuccess : refuse();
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
        std::uint8_t chipId = 0;
        bool registered = true;
        bool touched = false;  // a byte was written to the control register
        CardLock lock;
    };

    // The EEPROM lines are left low (the 9056's data-input enable as found); the saved
    // byte is never written back whole, which could raise the reload bit.
    void ReleaseWindows() {
        for (auto& [handle, g] : granted_) {
            if (g.touched &&
                !g.access->WriteByte(kEepromControl, plxcontrol::ControlRestore(g.savedControl, g.chipId))) {
                Log("PLX EEPROM: the EEPROM lines of " + g.name + " could not be set back low", 255);
            }
        }
        granted_.clear();
    }

    // A card that passes every check but the operator's word.
    bool Readable(DeviceEntry& entry, std::string& why) {
        why = kLiveBusReason;
        if (!entry.configRead) {
            LoadConfig(entry);
            entry.configRead = true;
        }
        if (PlxChipId(entry.config) == 0) return false;
        if (!readPlxEeprom_) {
            why += "; EEPROM reading not asked for";
            return false;
        }
        std::error_code ec;
        const fs::path driverLink = entry.folder / "driver";
        if (fs::symlink_status(driverLink, ec).type() != fs::file_type::not_found) {
            why = "the kernel driver " + fs::read_symlink(driverLink, ec).filename().string() + " holds the device";
            return false;
        }
        if (!privileged_()) {
            why = "reading a PLX EEPROM needs root";
            return false;
        }
        return true;
    }

    // Asked once per scan, naming every card this scan would read.
    bool Consent() {
        if (!consent_) return true;
        if (!consentAsked_) {
            consentAsked_ = true;
            std::vector<std::string> cards;
            std::string ignored;
            for (auto& [location, entry] : devices_) {
                if (Readable(entry, ignored)) cards.push_back(entry.folder.filename().string());
            }
            consentGiven_ = consent_(cards);
            Log(consentGiven_ ? "PLX EEPROM reading confirmed by the operator"
                              : "PLX EEPROM reading declined by the operator: no card touched",
                consentGiven_ ? 0 : 1);
        }
        return consentGiven_;
    }

    // Whether this registration may have the card's register window; `why` when not.
    bool Grant(const windriver::WinDriverResourceList& card, Granted& g, std::string& why) {
        why = kLiveBusReason;
        const auto [location, entry] = Owner(card);
        if (!entry || !Readable(*entry, why)) return false;
        if (!Consent()) {
            why = "EEPROM reading declined by the operator";
            return false;
        }
        const std::string name = entry->folder.filename().string();
        // The register window: BAR 1 (I/O on these chips), else BAR 0.
        const windriver::WinDriverResourceItem* window = nullptr;
        for (std::uint32_t want : {1u, 0u}) {
            for (std::uint32_t i = 0; i < entry->resources.itemCount && !window; ++i) {
                const windriver::WinDriverResourceItem& item = entry->resources.items[i];
                if ((item.type == windriver::kWinDriverItemIo && item.IoBar() == want) ||
                    (item.type == windriver::kWinDriverItemMemory && item.memoryBar == want)) {
                    window = &item;
                }
            }
            if (window) break;
        }
        if (!window) {
            why = "the card shows no register window (BAR 0 or 1)";
            return false;
        }
        g.memory = window->type == windriver::kWinDriverItemMemory;
        g.bar = g.memory ? window->memoryBar : window->IoBar();
        g.start = window->address;
        g.chipId = PlxChipId(entry->config);
        const std::uint64_t size = g.memory ? window->length : window->IoLength();
        if (!g.lock.Take(entry->folder / "resource", busyWait_, why)) return false;
        g.access = openRegisters_((entry->folder / ("resource" + std::to_string(g.bar))).string(), g.memory, g.start,
                                  size, why);
        if (!g.access) return false;
        if (!g.access->ReadByte(kEepromControl, g.savedControl)) {
            why = "its EEPROM control register could not be read";
            return false;
        }
        if (g.savedControl & plxcontrol::kSoftwareReset) {
            why = "the card is held in reset (its control register's reset bit is 1); not touched";
            return false;
        }
        g.location = location;
        g.name = name;
        Log("PLX EEPROM of " + name + " read through BAR " + std::to_string(g.bar), 0);
        return true;
    }

    // The device whose resources hold the registration's first memory or I/O item.
    std::pair<Location, DeviceEntry*> Owner(const windriver::WinDriverResourceList& card) {
        for (std::uint32_t i = 0; i < card.itemCount && i < windriver::kWinDriverMaxItems; ++i) {
            const windriver::WinDriverResourceItem& item = card.items[i];
            if (item.type != windriver::kWinDriverItemMemory && item.type != windriver::kWinDriverItemIo) continue;
            for (auto& [location, entry] : devices_) {
                if (!entry.resourcesRead) continue;
                for (std::uint32_t k = 0; k < entry.resources.itemCount; ++k) {
                    const windriver::WinDriverResourceItem& own = entry.resources.items[k];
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
        const std::string name = DeviceName(location);
        std::error_code ec;
        if (location.slot > 0x1F || location.function > 7 || !fs::is_directory(root_ / name, ec)) {
            return nullptr;
        }
        DeviceEntry& entry = devices_[location];
        entry.folder = root_ / name;
        return &entry;
    }

    void LoadConfig(DeviceEntry& entry) {
        // The file's size is no guide (it claims 256 or 4096 to everyone): read what the
        // report shows and count what came.
        const std::string bytes = ReadSmallFile(entry.folder / "config", kConfigBytesWanted);
        entry.config.assign(bytes.begin(), bytes.end());
        if (entry.config.empty()) {
            Log("Configuration space of PCI device " + entry.folder.filename().string() + " could not be read", 1);
        }
    }

    void LoadResources(DeviceEntry& entry) {
        windriver::WinDriverResourceList& list = entry.resources;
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
            if ((flags & kResourceUnset) || end < start || (start == 0 && end == 0)) continue;
            if (list.itemCount >= windriver::kWinDriverMaxItems) break;
            windriver::WinDriverResourceItem& item = list.items[list.itemCount];
            item = {};
            if (flags & kResourceMemory) {
                item.type = windriver::kWinDriverItemMemory;
                item.address = start;
                item.length = end - start + 1;
                // Nothing is mapped: a device the kernel owns is never mapped here.
                item.transferAddress = 0;
                item.userAddress = 0;
                item.memoryBar = bar;
            } else if (flags & kResourceIo) {
                item.type = windriver::kWinDriverItemIo;
                item.SetIo(start, static_cast<std::uint32_t>(end - start + 1), bar);
            } else {
                continue;
            }
            ++list.itemCount;
        }
        // The kernel's IRQ, not configuration byte 0x3C (firmware's legacy value); 0 is none.
        std::uint64_t irq = 0;
        std::istringstream irqFile(ReadSmallFile(entry.folder / "irq", 16));
        if (irqFile >> irq && irq != 0 && list.itemCount < windriver::kWinDriverMaxItems) {
            windriver::WinDriverResourceItem& item = list.items[list.itemCount++];
            item = {};
            item.type = windriver::kWinDriverItemInterrupt;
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
    PlxEepromConsent consent_;
    std::chrono::milliseconds busyWait_;
    bool consentAsked_ = false;
    bool consentGiven_ = false;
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
