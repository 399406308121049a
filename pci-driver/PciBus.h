#pragma once
// The table of operations every bus (access method) provides to the emulated driver.
// A bus answers in driver statuses; it never prints and reports through the log sink.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pcidrv/PciDriver.h"
#include "windriver/WinDriverRecords.h"

namespace pcidrv {

// `bus` carries the PCI domain above its low 8 bits (the records have no field of their
// own for it): 0000:03:00.0 is bus 0x003, 10000:01:00.0 bus 0x1000001.
inline constexpr std::uint32_t kDomainShift = 8;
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

// One transfer request, decoded.
struct ByteTransfer {
    enum class Direction { Read, Write };
    enum class Space { Io, Memory };
    Direction direction = Direction::Read;
    Space space = Space::Io;
    std::uint64_t address = 0;     // as the transfer request carries it
    std::uint8_t* data = nullptr;  // byteCount bytes
    std::uint32_t byteCount = 0;
    std::uint32_t unitBytes = 1;  // 1, 2 or 4
    bool autoIncrement = false;   // false: every unit goes to `address`

    bool Read() const { return direction == Direction::Read; }
    bool Memory() const { return space == Space::Memory; }
    // Bytes of the window the transfer touches.
    std::uint32_t Span() const { return autoIncrement ? byteCount : unitBytes; }
};

class PciBus {
public:
    virtual ~PciBus() = default;
    virtual const char* Name() const = 0;
    virtual std::uint32_t Version() const { return kDriverVersion; }
    // Every device, sorted by location; refreshes what the bus knows of them.
    virtual std::vector<FoundDevice> Scan() = 0;
    // The card's memory, I/O and interrupt items as the card information answer gives them.
    virtual std::uint32_t Resources(const Location& location, windriver::WinDriverResourceList& out) = 0;
    virtual std::uint32_t ReadConfig(const Location& location, std::uint32_t offset, std::uint32_t count,
                                     std::uint8_t* out) = 0;
    virtual std::uint32_t Register(windriver::WinDriverCardRegistration& registration) = 0;
    virtual std::uint32_t Unregister(windriver::WinDriverCardRegistration& registration) = 0;
    virtual std::uint32_t Transfer(const ByteTransfer& transfer) = 0;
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
