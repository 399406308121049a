#pragma once
// Vendor and device names from the system's PCI ID list (the pci.ids file lspci reads).
#include <cstdint>
#include <map>
#include <string>

namespace slotscan {

inline constexpr const char* kDefaultPciIdsPath = "/usr/share/misc/pci.ids";

class PciIdNames {
public:
    // False (and no names) when the list cannot be read.
    bool Load(const std::string& path);
    std::string Vendor(std::uint32_t vendorId) const;                          // "" when unknown
    std::string Device(std::uint32_t vendorId, std::uint32_t deviceId) const;  // "" when unknown

private:
    std::map<std::uint32_t, std::string> vendors_;
    std::map<std::uint32_t, std::string> devices_;  // vendor << 16 | device
};

}  // namespace slotscan
