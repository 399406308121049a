#pragma once
// A simulated bus from a description written to a fresh folder, opened through the
// request layer, and card contexts filled the way the sniff fills them.
#include <string>

#include "plx/QelPlxGenDriverUnit.h"
#include "testsupport/Files.h"

namespace plx {

class PlxTestBus {
public:
    // An empty description: no simulated bus (the real bus from `sysfsRoot`).
    explicit PlxTestBus(const std::string& description,
                        const std::string& sysfsRoot = "/nonexistent/sys/bus/pci/devices");
    ~PlxTestBus();
    PlxTestBus(const PlxTestBus&) = delete;
    PlxTestBus& operator=(const PlxTestBus&) = delete;

    bool Open();  // P9080_GetJungoHandle
    // Location set, resource list copied from the card information answer.
    P9080CardContext Card(std::uint32_t bus, std::uint32_t slot, std::uint32_t function) const;

    std::string Folder() const { return folder_.Path().string(); }

private:
    testsupport::TempFolder folder_{"plxbus"};
    windriver::WinDriverHandleValue handle_ = windriver::kInvalidWinDriverHandle;
};

}  // namespace plx
