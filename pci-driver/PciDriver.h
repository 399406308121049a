#pragma once
// The emulated kernel PCI driver: it takes the seven driver requests (control code +
// record) and answers them from one bus.  Each bus is one access method behind one
// table of operations (PciBus); the methods are probed in order (simulated bus
// description in the start-up folder first, then the kernel's sysfs tree) and every
// probe and failure is reported through the log sink, never printed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "windriver/WinDriverDevice.h"
#include "windriver/WinDriverRecords.h"

namespace pcidrv {

// text, code (0 information, 1 notice, 255 failure)
using LogSink = std::function<void(const std::string& text, int code)>;

inline constexpr const char* kSimulatedBusFileName = "SimulatedPciBus.txt";
// A larger description is refused unread: hand-written or pasted, none comes near it.
inline constexpr std::size_t kSimulatedBusDescriptionLimit = std::size_t{16} << 20;
inline constexpr const char* kDefaultSysfsRoot = "/sys/bus/pci/devices";
inline constexpr std::uint32_t kDriverVersion = 1430;  // 14.30

// One byte written (or refused) in a card's address space, by (location, BAR, offset).
struct WriteKey {
    std::uint32_t bus, slot, function, bar, offset;
    bool operator<(const WriteKey& o) const {
        return std::tie(bus, slot, function, bar, offset) < std::tie(o.bus, o.slot, o.function, o.bar, o.offset);
    }
};
// Told of every byte a bus is asked to write to a card, so a test can see that only the
// EEPROM control byte of PLX cards is ever written.  Not part of the operations table.
using WriteObserver = std::function<void(const WriteKey&)>;

class PlxRegisterAccess;
// Opens the register window of a PLX bridge on the live bus: the sysfs resource file of
// the BAR, `memory` for a memory BAR (mapped; `start` is the BAR's bus address, which
// places it within its page) or else an I/O BAR (byte pread/pwrite).  nullptr with `why`
// filled when it cannot.
using PlxRegisterOpener = std::function<std::unique_ptr<PlxRegisterAccess>(
    const std::string& resourceFile, bool memory, std::uint64_t start, std::uint64_t size, std::string& why)>;
// Asked once per scan, before the first EEPROM of the live bus is touched, with the
// cards that would be (sysfs names, e.g. "0000:03:00.0"); false leaves them all alone.
using PlxEepromConsent = std::function<bool(const std::vector<std::string>& cards)>;

struct DriverSetup {
    std::string startupFolder;                  // where the description file is looked for
    std::string sysfsRoot = kDefaultSysfsRoot;  // the real bus
    LogSink log;                                // may be empty
    bool allowSimulated = true;                 // false: the real bus only
    bool allowSysfs = true;                     // false: the simulated bus only
    WriteObserver writeObserver;                // may be empty

    // The live bus only: read a PLX bridge's serial EEPROM (off unless asked for).  The
    // card must be a PLX 9056/9080 that no kernel driver holds, not held in reset, and the
    // program root.  One reader per card: an exclusive lock on the card's `resource` file
    // for the whole read; another reader waits up to `eepromBusyWait`, then the card is busy.
    bool readPlxEeprom = false;
    std::function<bool()> privileged;  // empty: the effective user is root
    PlxRegisterOpener openRegisters;   // empty: the sysfs resource file
    PlxEepromConsent eepromConsent;    // empty: asking for the read was consent
    std::chrono::milliseconds eepromBusyWait{10000};
};

class PciBus;

class EmulatedPciDriver final : public windriver::WinDriverDevice {
public:
    EmulatedPciDriver(std::unique_ptr<PciBus> bus, LogSink log);
    ~EmulatedPciDriver() override;

    std::uint32_t Control(std::uint32_t code, void* record, std::uint32_t size) override;

    const char* BusName() const;  // "simulated" or "sysfs"
    std::uint64_t TransferCount() const { return transfers_; }

private:
    std::uint32_t Version(void* record, std::uint32_t size);
    std::uint32_t Scan(void* record, std::uint32_t size);
    std::uint32_t CardInfo(void* record, std::uint32_t size);
    std::uint32_t Config(void* record, std::uint32_t size);
    std::uint32_t Register(void* record, std::uint32_t size);
    std::uint32_t Unregister(void* record, std::uint32_t size);
    std::uint32_t Transfer(void* record, std::uint32_t size);

    std::unique_ptr<PciBus> bus_;
    LogSink log_;
    std::uint64_t transfers_ = 0;
};

// Probes the buses in order; nullptr (with the reasons logged) when none opens.
std::unique_ptr<EmulatedPciDriver> OpenPciDriver(const DriverSetup& setup);

}  // namespace pcidrv
