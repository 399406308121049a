#include "PlxTestBus.h"

#include "pcidrv/PciDriver.h"
#include "windriver/WinDriverPciBus.h"

namespace plx {

PlxTestBus::PlxTestBus(const std::string& description, const std::string& sysfsRoot) {
    if (!description.empty()) testsupport::WriteFile(folder_ / pcidrv::kSimulatedBusFileName, description);
    // Drops any handle left open by an earlier bus, so the next P9080_GetJungoHandle opens again
    // on this folder.
    CloseWinDriverDevice(WinDriverHandle, 1);
    windriver::UseWinDriverBus(Folder(), sysfsRoot);
}

PlxTestBus::~PlxTestBus() {
    CloseWinDriverDevice(WinDriverHandle, 1);
    windriver::SetWinDriverDeviceFactory(nullptr);
}

bool PlxTestBus::Open() {
    handle_ = P9080_GetJungoHandle();
    return handle_ != windriver::kInvalidWinDriverHandle;
}

P9080CardContext PlxTestBus::Card(std::uint32_t bus, std::uint32_t slot, std::uint32_t function) const {
    P9080CardContext context;
    context.deviceHandle = handle_;
    context.bus = bus;
    context.slot = slot;
    context.function = function;
    windriver::WinDriverCardInfoRequest info{};
    info.location = {bus, slot, function};
    WinDriverIoctl(windriver::kWinDriverCodePciCardInfo, handle_, &info, sizeof info);
    context.registration.card = info.card;
    return context;
}

}  // namespace plx
