// The simulated bus description: any text is either refused with a line number, or
// describes no device and is refused at open, or gives a bus whose every device answers
// its resource and configuration requests in bounds.
#include <algorithm>
#include <cstring>
#include <vector>

#include "FuzzFiles.h"
#include "pcidrv/SimulatedBusDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    pcidrv::SimBusDescription description;
    std::string error;
    if (!pcidrv::ParseSimulatedBus(text, description, error)) {
        Require(error.rfind("line ", 0) == 0, "refusal without its line number");
        return 0;
    }
    for (size_t i = 1; i < description.devices.size(); ++i)
        Require(description.devices[i - 1].location < description.devices[i].location, "devices unsorted or twice");

    // The same text through the bus the driver opens.
    const std::string folder = FuzzTempFolder();
    FuzzFile("SimulatedPciBus.txt", text);
    pcidrv::DriverSetup setup;
    setup.startupFolder = folder;
    setup.allowSysfs = false;
    std::unique_ptr<pcidrv::PciBus> bus = pcidrv::OpenSimulatedBus(setup);
    // A description of no device parses but is refused at open: nothing to sniff.
    Require((bus != nullptr) == !description.devices.empty(), "parsed description not opened, or an empty one opened");
    if (!bus) return 0;
    const auto found = bus->Scan();
    Require(found.size() == description.devices.size(), "scan lost devices");
    for (size_t i = 0; i < found.size(); ++i) {
        const pcidrv::FoundDevice& d = found[i];
        windriver::WinDriverResourceList list;
        std::memset(&list, 0xCC, sizeof list);
        if (bus->Resources(d.location, list) == 0)
            Require(list.itemCount <= windriver::kWinDriverMaxItems, "more resource items than the record holds");
        std::vector<std::uint8_t> config(260, 0);
        bus->ReadConfig(d.location, 0, 256, config.data());
        bus->ReadConfig(d.location, 250, 10, config.data());
        // The PLX register window: EEPROM control, ID bytes and beyond the window.
        for (const pcidrv::SimBar& bar : description.devices[i].bars) {
            if (bar.kind == pcidrv::SimBar::Kind::None) continue;
            std::uint8_t bytes[8] = {};
            using T = pcidrv::ByteTransfer;
            const T::Space space = bar.kind != pcidrv::SimBar::Kind::Io ? T::Space::Memory : T::Space::Io;
            for (std::uint64_t offset : {0x6CULL, 0x6FULL, 0x70ULL, 0xFCULL, 0x100ULL})
                bus->Transfer(T{T::Direction::Read, space, bar.address + offset, bytes, 4, 4, true});
            std::uint8_t clock = 0x0E;
            bus->Transfer(T{T::Direction::Write, space, bar.address + 0x6F, &clock, 1, 1, false});
        }
    }
    return 0;
}
