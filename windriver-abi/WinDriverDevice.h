#pragma once
// What the request layer opens in place of the kernel device: something that takes a
// control code and its record and answers with a driver status.  The emulated PCI
// driver (pci-driver/) is the real one; tests may hand in their own.
#include <cstdint>
#include <functional>
#include <memory>

namespace windriver {

class WinDriverDevice {
public:
    virtual ~WinDriverDevice() = default;
    // The record is read and written in place; `size` is what the caller passed.
    // The return value is the status word the caller receives (0 success).
    virtual std::uint32_t Control(std::uint32_t code, void* record, std::uint32_t size) = 0;
};

// Makes the device for an open; nullptr means the device cannot be opened now.
using WinDriverDeviceFactory = std::function<std::unique_ptr<WinDriverDevice>()>;

}  // namespace windriver
