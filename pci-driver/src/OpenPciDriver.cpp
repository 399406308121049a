#include "pcidrv/PciBus.h"

namespace pcidrv {

namespace {

// Probed in this order: a description file in the start-up folder is a deliberate
// choice of the simulated bus, so it wins over the real one.
constexpr BusMethod kBusMethods[] = {
    {"simulated", &OpenSimulatedBus},
    {"sysfs", &OpenSysfsBus},
};

}  // namespace

std::unique_ptr<EmulatedPciDriver> OpenPciDriver(const DriverSetup& setup) {
    for (const BusMethod& method : kBusMethods) {
        const std::string name = method.name;
        if ((name == "simulated" && !setup.allowSimulated) || (name == "sysfs" && !setup.allowSysfs)) continue;
        std::unique_ptr<PciBus> bus = method.open(setup);
        if (bus) return std::make_unique<EmulatedPciDriver>(std::move(bus), setup.log);
        // A description that is there but broken must not quietly turn into the real bus.
        if (name == "simulated" && SimulatedBusFilePresent(setup)) return nullptr;
    }
    return nullptr;
}

}  // namespace pcidrv
