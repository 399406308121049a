// The simulated bus: devices from the description file, PLX bridges with their register
// window and serial EEPROM, and per-device registration rules, so every outcome of the
// card check can be produced without hardware.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pcidrv/SimulatedBusDescription.h"

namespace pcidrv {

namespace {

namespace fs = std::filesystem;

// Interrupt handles handed out at registration: plainly not addresses.
constexpr std::uint32_t kInterruptHandleBase = 0x1000;

// Answers every PciBus request from the parsed description. Configuration reads come from each
// device's stored bytes, and registration locks a device through the ranges it names. Transfers
// reach only the plx register window; a transfer to any other range gets all-ones reads and an
// error status.
class SimulatedBus final : public PciBus {
public:
    // Indexes the devices once. Each device is indexed by location for configuration requests, and
    // each BAR and extra range is indexed by its start address in the I/O or memory map, with the
    // device index and range number. bus_.devices is never resized afterwards, so the stored
    // indexes stay valid. The parser refuses overlapping ranges, so each start address holds one
    // window.
    SimulatedBus(SimBusDescription description, WriteObserver observer)
        : bus_(std::move(description)), observer_(std::move(observer)) {
        for (std::size_t i = 0; i < bus_.devices.size(); ++i) {
            const SimDevice& d = bus_.devices[i];
            byLocation_[d.location] = i;
            const auto ranges = Ranges(d);
            for (const auto& [n, b] : ranges) {
                auto& windows = b->kind == SimBar::Kind::Io ? io_ : memory_;
                // end is inclusive: a 0x100-byte range at 0xE000 ends at 0xE0FF.
                windows[b->address] = Window{b->address + b->size - 1, i, n};
            }
        }
    }

    const char* Name() const override { return "simulated"; }
    std::uint32_t Version() const override { return bus_.version; }

    // Devices are reported in description order. The vendor ID comes from bytes 0-1 and the device
    // ID from bytes 2-3, little-endian, so bytes 34 12 78 56 give vendor 0x1234 and device 0x5678.
    // Build guarantees at least four configuration bytes.
    std::vector<FoundDevice> Scan() override {
        std::vector<FoundDevice> found;
        for (const SimDevice& d : bus_.devices) {
            found.push_back({d.location, static_cast<std::uint32_t>(d.config[0] | d.config[1] << 8),
                             static_cast<std::uint32_t>(d.config[2] | d.config[3] << 8)});
        }
        return found;
    }

    // Lists the BARs, then the extra ranges numbered from 6 by Ranges, then one interrupt item per
    // irq. Build already refuses a device with more items than the limit, so the breaks only guard
    // the array.
    std::uint32_t Resources(const Location& location, windriver::WinDriverResourceList& out) override {
        const SimDevice* d = Find(location);
        if (!d) return windriver::kWinDriverStatusDeviceNotFound;
        out = {};
        for (const auto& [n, range] : Ranges(*d)) {
            if (out.itemCount >= windriver::kWinDriverMaxItems) break;
            const SimBar& b = *range;
            windriver::WinDriverResourceItem& item = out.items[out.itemCount++];
            if (b.kind == SimBar::Kind::Io) {
                item.type = windriver::kWinDriverItemIo;
                item.SetIo(b.address, static_cast<std::uint32_t>(b.size), n);
            } else {
                item.type = windriver::kWinDriverItemMemory;
                item.address = b.address;
                item.length = b.size;
                // Transfers name a memory range by its bus address; nothing is mapped into
                // the process, so there is no direct-access address.
                item.transferAddress = b.address;
                item.userAddress = 0;
                // memoryBar carries the range number, so an extra range reports 6 or above.
                item.memoryBar = n;
            }
        }
        for (std::uint32_t irq : d->irqs) {
            if (out.itemCount >= windriver::kWinDriverMaxItems) break;
            windriver::WinDriverResourceItem& item = out.items[out.itemCount++];
            item.type = windriver::kWinDriverItemInterrupt;
            // The interrupt item holds the irq number; Register later writes an interrupt handle
            // into such items.
            item.address = irq;
        }
        return windriver::kWinDriverStatusSuccess;
    }

    // An offset of 256 or more, or a read crossing 256, is a caller error. A read within 256 bytes
    // but past the bytes the description supplied fails with a general error. With a 64-byte dump,
    // offset 0x3C with count 4 succeeds, and with count 8 it fails.
    std::uint32_t ReadConfig(const Location& location, std::uint32_t offset, std::uint32_t count,
                             std::uint8_t* out) override {
        const SimDevice* d = Find(location);
        if (!d) return windriver::kWinDriverStatusDeviceNotFound;
        if (offset >= 256 || count > 256 - offset) return windriver::kWinDriverStatusInvalidParameter;
        if (offset + count > d->config.size()) return windriver::kWinDriverStatusError;  // not described: not readable
        std::memcpy(out, d->config.data() + offset, count);
        return windriver::kWinDriverStatusSuccess;
    }

    // Every memory and I/O item must decode to the same device by its start address alone, with a
    // span of one byte, so item lengths are not compared. The device's rule then decides. Refuse
    // returns its configured status. NoLock reports success but leaves cardHandle 0 and takes no
    // lock. Grant locks the device to a fresh handle, and fails with overlap while another handle
    // holds it. A registration with no memory or I/O item still gets a handle, recorded with no
    // device.
    std::uint32_t Register(windriver::WinDriverCardRegistration& r) override {
        r.cardHandle = 0;
        SimDevice* d = nullptr;
        bool anyItem = false;
        for (std::uint32_t i = 0; i < r.card.itemCount; ++i) {
            const windriver::WinDriverResourceItem& item = r.card.items[i];
            if (item.type != windriver::kWinDriverItemMemory && item.type != windriver::kWinDriverItemIo) continue;
            anyItem = true;
            const Hit hit = Decode(item.type == windriver::kWinDriverItemIo ? io_ : memory_, item.address, 1);
            if (!hit.device) return windriver::kWinDriverStatusDeviceNotFound;
            if (d && d != hit.device) return windriver::kWinDriverStatusResourceOverlap;  // items of two cards
            d = hit.device;
        }
        if (anyItem) {
            if (d->rule == SimDevice::Rule::Refuse) return d->refuseStatus;
            if (d->rule == SimDevice::Rule::NoLock) return windriver::kWinDriverStatusSuccess;
            if (d->lockHandle != 0) return windriver::kWinDriverStatusResourceOverlap;  // already registered
        }
        // Handles count up from 1, so cardHandle 0 can mean that nothing was registered.
        const std::uint32_t handle = nextHandle_++;
        if (d) d->lockHandle = handle;
        registrations_[handle] = d;
        std::uint32_t interrupt = 0;
        for (std::uint32_t i = 0; i < r.card.itemCount; ++i) {
            windriver::WinDriverResourceItem& item = r.card.items[i];
            // Each card handle owns a block of 16 interrupt handles. For card handle 2, the second
            // interrupt item gets 0x1000 + 32 + 1 = 0x1021.
            if (item.type == windriver::kWinDriverItemInterrupt)
                item.SetInterruptHandle(kInterruptHandleBase + handle * 16 + interrupt++);
        }
        r.cardHandle = handle;
        return windriver::kWinDriverStatusSuccess;
    }

    // Frees the handle and releases the device's lock so the device can be registered again.
    // Handle 0, which a NoLock grant leaves, is refused as invalid.
    std::uint32_t Unregister(windriver::WinDriverCardRegistration& r) override {
        auto it = registrations_.find(r.cardHandle);
        if (r.cardHandle == 0 || it == registrations_.end()) return windriver::kWinDriverStatusInvalidHandle;
        if (it->second) it->second->lockHandle = 0;
        registrations_.erase(it);
        return windriver::kWinDriverStatusSuccess;
    }

    // The whole span from Span() is decoded at once, so an access that runs past its range's end
    // matches no device. On failure, a read buffer is filled with 0xFF. Data moves one byte at a
    // time. Without autoIncrement every unit goes to the same offset, so reading 8 bytes in 4-byte
    // units returns the same register twice.
    std::uint32_t Transfer(const ByteTransfer& t) override {
        const bool read = t.Read();
        std::uint8_t* data = t.data;
        const std::uint32_t byteCount = t.byteCount, unitBytes = t.unitBytes, span = t.Span();
        const Hit hit = Decode(t.Memory() ? memory_ : io_, t.address, span);
        if (!hit.device) {
            if (read) std::memset(data, 0xFF, byteCount);
            return windriver::kWinDriverStatusInvalidParameter;
        }
        // Only the PLX register window (BAR 0 and BAR 1 of a bridge) is emulated.
        if (!hit.device->plx || hit.bar > 1) {
            if (read) std::memset(data, 0xFF, byteCount);
            return windriver::kWinDriverStatusInsufficientResources;
        }
        PlxRegisterWindow& window = *hit.device->plx;
        // offset is relative to the range start, so BAR 0 and BAR 1 each reach the same register
        // window from their own base address.
        if (hit.offset + span > PlxRegisterWindow::kSize) {
            if (read) std::memset(data, 0xFF, byteCount);
            return windriver::kWinDriverStatusInvalidParameter;
        }
        std::uint32_t status = windriver::kWinDriverStatusSuccess;
        for (std::uint32_t done = 0; done < byteCount; done += unitBytes) {
            const std::uint32_t at = hit.offset + (t.autoIncrement ? done : 0);
            for (std::uint32_t b = 0; b < unitBytes; ++b) {
                if (read) {
                    data[done + b] = window.Read(at + b);
                } else {
                    const Location& l = hit.device->location;
                    // The observer sees each byte's key before the write is tried, so refused
                    // writes are reported too.
                    if (observer_) observer_(WriteKey{l.bus, l.slot, l.function, hit.bar, at + b});
                    // A refused byte marks the transfer failed, but the remaining bytes are still
                    // written.
                    if (!window.Write(at + b, data[done + b])) status = windriver::kWinDriverStatusInvalidParameter;
                }
            }
        }
        return status;
    }

private:
    // One range in an address map: its inclusive last address, the device's index in bus_.devices,
    // and its range number.
    struct Window {
        std::uint64_t end;
        std::size_t device;
        std::uint32_t bar;
    };
    // A decoded access: the device, the range number, and the offset from the range start. A null
    // device means no match.
    struct Hit {
        SimDevice* device = nullptr;
        std::uint32_t bar = 0;
        std::uint32_t offset = 0;
    };

    // The range holding [address, address + span), or no device.
    Hit Decode(const std::map<std::uint64_t, Window>& windows, std::uint64_t address, std::uint32_t span) {
        // upper_bound gives the first window starting after address, so the window before it is
        // the only one that can hold the address. With a window at 0x1000..0x10FF, address 0x10F0
        // with span 16 gives last 0x10FF and offset 0xF0; span 17 gives 0x1100 and no device. The
        // check last < address catches wrapping at the top of the 64-bit space.
        auto it = windows.upper_bound(address);
        if (it == windows.begin()) return {};
        --it;
        const std::uint64_t last = address + (span == 0 ? 0 : span - 1);
        if (last < address || last > it->second.end) return {};
        return {&bus_.devices[it->second.device], it->second.bar, static_cast<std::uint32_t>(address - it->first)};
    }

    // The BARs in order, then the extra ranges numbered from 6.
    static std::vector<std::pair<std::uint32_t, const SimBar*>> Ranges(const SimDevice& d) {
        std::vector<std::pair<std::uint32_t, const SimBar*>> ranges;
        // Unused BAR slots are skipped but keep their numbers, so a device with BAR 0 and BAR 2
        // reports ranges 0 and 2.
        for (std::uint32_t n = 0; n < 6; ++n) {
            if (d.bars[n].kind != SimBar::Kind::None) ranges.emplace_back(n, &d.bars[n]);
        }
        for (std::size_t k = 0; k < d.extra.size(); ++k) ranges.emplace_back(6 + k, &d.extra[k]);
        return ranges;
    }

    // Every configuration double word is a request of its own: found without a walk of the bus.
    SimDevice* Find(const Location& location) {
        const auto it = byLocation_.find(location);
        return it == byLocation_.end() ? nullptr : &bus_.devices[it->second];
    }

    SimBusDescription bus_;
    std::map<std::uint64_t, Window> io_, memory_;  // by start address
    std::map<Location, std::size_t> byLocation_;
    // A null device marks a registration that named no memory or I/O range.
    std::map<std::uint32_t, SimDevice*> registrations_;
    // Starts at 1 so that handle 0 never names a registration.
    std::uint32_t nextHandle_ = 1;
    WriteObserver observer_;
};

fs::path DescriptionPath(const DriverSetup& setup) { return fs::path(setup.startupFolder) / kSimulatedBusFileName; }

}  // namespace

// An empty startupFolder counts as absent, and so does any error reported through ec.
bool SimulatedBusFilePresent(const DriverSetup& setup) {
    // Anything at the name counts, a link to nothing too: the operator meant the simulated
    // bus, and must hear why it is not used rather than get the real one.
    std::error_code ec;
    return !setup.startupFolder.empty() &&
           fs::symlink_status(DescriptionPath(setup), ec).type() != fs::file_type::not_found && !ec;
}

// Each refusal is logged with code 255. The path must resolve to a regular file, open, fit within
// kSimulatedBusDescriptionLimit, parse, and describe at least one device. Success logs the device
// count with code 0. When no file is present, nullptr is returned without logging.
std::unique_ptr<PciBus> OpenSimulatedBus(const DriverSetup& setup) {
    if (!SimulatedBusFilePresent(setup)) return nullptr;
    const fs::path path = DescriptionPath(setup);
    auto log = [&](const std::string& text, int code) {
        if (setup.log) setup.log(text, code);
    };
    // Checked before opening: a FIFO would block the open, and a folder reads as an empty bus.
    std::error_code ec;
    // status follows links, and the name is already known to exist, so not_found here means a link
    // whose target is missing.
    const fs::file_status status = fs::status(path, ec);
    const char* notAFile = nullptr;
    switch (status.type()) {
    case fs::file_type::regular: break;
    case fs::file_type::not_found: notAFile = "is a link to nothing"; break;
    case fs::file_type::directory: notAFile = "is a folder, not a file"; break;
    case fs::file_type::fifo: notAFile = "is a FIFO, not a file"; break;
    default: notAFile = "is not a regular file"; break;
    }
    if (notAFile) {
        log("Simulated PCI bus description " + path.string() + " " + notAFile + ": driver not loaded", 255);
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log("Simulated PCI bus description " + path.string() + " could not be opened: driver not loaded", 255);
        return nullptr;
    }
    // Read no more than the limit and one byte, so a file that grows meanwhile is caught too.
    std::string text;
    char chunk[64 * 1024];
    // The loop stops as soon as text passes the limit, so at most one 64 KiB chunk beyond the
    // limit is read.
    while (text.size() <= kSimulatedBusDescriptionLimit && in.read(chunk, sizeof chunk).gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (text.size() > kSimulatedBusDescriptionLimit) {
        log("Simulated PCI bus description " + path.string() + " is larger than " +
                std::to_string(kSimulatedBusDescriptionLimit >> 20) +
                " MB, the most a description may hold: driver not loaded",
            255);
        return nullptr;
    }
    SimBusDescription description;
    std::string error;
    if (!ParseSimulatedBus(text, description, error)) {
        log("Simulated PCI bus description " + path.string() + " is malformed, " + error + ": driver not loaded", 255);
        return nullptr;
    }
    // An empty bus is no sniff: the file is most likely not the one meant.
    if (description.devices.empty()) {
        log("Simulated PCI bus description " + path.string() + " describes no device: driver not loaded", 255);
        return nullptr;
    }
    log("Simulated PCI bus from " + path.string() + ": " + std::to_string(description.devices.size()) + " devices", 0);
    // Every write that Transfer receives is reported to setup's writeObserver.
    return std::make_unique<SimulatedBus>(std::move(description), setup.writeObserver);
}

}  // namespace pcidrv
