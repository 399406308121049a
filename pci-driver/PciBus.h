#pragma once
// The table of operations every bus (access method) provides to the emulated driver.
// A bus answers in driver statuses; it never prints and reports through the log sink.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pci-driver/PciDriver.h"
#include "slotscan/driver/WinDriverRecords.h"

namespace pcidrv {

struct Location {
    std::uint32_t bus = 0, slot = 0, function = 0;
    bool operator<(const Location& o) const {
        return std::tie(bus, slot, function) < std::tie(o.bus, o.slot, o.function);
    }
    bool operator==(const Location& o) const = default;
};

struct FoundDevice {
    Location location;
    std::uint32_t vendorId = 0;
    std::uint32_t deviceId = 0;
};

class PciBus {
public:
    virtual ~PciBus() = default;
    virtual const char* Name() const = 0;
    virtual std::uint32_t Version() const { return DriverVersion; }
    // Every device, sorted by location; refreshes what the bus knows of them.
    virtual std::vector<FoundDevice> Scan() = 0;
    // The card's memory, I/O and interrupt items as the card information answer gives them.
    virtual std::uint32_t Resources(const Location& location, WinDriverResourceList& out) = 0;
    virtual std::uint32_t ReadConfig(const Location& location, std::uint32_t offset, std::uint32_t count,
                                     std::uint8_t* out) = 0;
    virtual std::uint32_t Register(WinDriverCardRegistration& registration) = 0;
    virtual std::uint32_t Unregister(WinDriverCardRegistration& registration) = 0;
    // `address` as the transfer request carries it; `unitBytes` 1, 2 or 4.
    virtual std::uint32_t Transfer(bool read, bool memory, std::uint64_t address, std::uint8_t* data,
                                   std::uint32_t byteCount, std::uint32_t unitBytes, bool autoIncrement) = 0;
    virtual const std::map<WriteKey, std::uint64_t>& WriteCounts() const = 0;
};

// One access method: probed in order by OpenPciDriver.  `open` gives nullptr when the
// method does not apply or fails, and says why through the sink.
struct BusMethod {
    const char* name;
    std::unique_ptr<PciBus> (*open)(const DriverSetup& setup);
};

std::unique_ptr<PciBus> OpenSimulatedBus(const DriverSetup& setup);
std::unique_ptr<PciBus> OpenSysfsBus(const DriverSetup& setup);
bool SimulatedBusFilePresent(const DriverSetup& setup);

}  // namespace pcidrv
