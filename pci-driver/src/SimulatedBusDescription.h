#pragma once
// The simulated bus as described by its text file (format in ../README.md).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pcidrv/PciBus.h"
#include "pcidrv/PlxRegisterWindow.h"

namespace pcidrv {

struct SimBar {
    enum class Kind { None, Mem32, Mem64, Io };
    Kind kind = Kind::None;
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    bool prefetch = false;
};

struct SimDevice {
    enum class Rule { Grant, NoLock, Refuse };

    Location location;
    std::vector<std::uint8_t> config;  // its size is how much configuration space can be read
    SimBar bars[6];
    std::vector<SimBar> extra;  // ranges listed after the BARs, numbered 6, 7, ...
    std::vector<std::uint32_t> irqs;
    Rule rule = Rule::Grant;
    std::uint32_t refuseStatus = windriver::kWinDriverStatusInsufficientResources;
    std::unique_ptr<PlxRegisterWindow> plx;  // answers on BAR 0 and BAR 1
    std::uint32_t lockHandle = 0;            // registration holding the card, 0 when free
};

struct SimBusDescription {
    std::uint32_t version = kDriverVersion;
    std::vector<SimDevice> devices;  // sorted by location
};

// False with "line N: reason" in `error` on the first fault.
bool ParseSimulatedBus(const std::string& text, SimBusDescription& out, std::string& error);

}  // namespace pcidrv
