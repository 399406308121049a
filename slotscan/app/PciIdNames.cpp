/*
 * Parses a PCI ID list into two maps: vendor names keyed by the 16-bit vendor ID, and device names
 * keyed by vendor << 16 | device. Vendor and Device look up those maps and return an empty string
 * when an ID is absent. Load clears both maps first, so a failed load leaves no names. Device
 * lines are taken only while the last unindented line parsed as a vendor.
 */
#include "slotscan/PciIdNames.h"

#include <fstream>

namespace slotscan {

namespace {

// Reads four hex digits at `at` into id and requires a space right after them, with s reaching at
// least at + 6 so a name can follow. "1A2B  Name" at 0 gives 0x1A2B. A class line such as "C 06
// ..." fails at its second character.
bool HexId(const std::string& s, std::size_t at, std::uint32_t& id) {
    if (s.size() < at + 6 || s[at + 4] != ' ') return false;
    id = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = s[i];
        const int v = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (v < 0) return false;
        id = id << 4 | static_cast<std::uint32_t>(v);
    }
    return true;
}

// The name starts at the first non-space at or after `at`; it is empty when only spaces follow.
std::string NameAfter(const std::string& s, std::size_t at) {
    const auto first = s.find_first_not_of(' ', at);
    return first == std::string::npos ? std::string() : s.substr(first);
}

}  // namespace

bool PciIdNames::Load(const std::string& path) {
    vendors_.clear();
    devices_.clear();
    std::ifstream in(path);
    if (!in) return false;
    // "VVVV  name", then "\tDDDD  name" for its devices; "\t\t" lines are subsystems and
    // the class list starts with "C ", where no vendor follows.
    std::uint32_t vendor = 0;
    bool inVendor = false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::uint32_t id = 0;
        if (line[0] != '\t') {
            // Any unindented line that is not a vendor, such as a class line, ends the vendor
            // block, so the indented lines under it are not taken as devices.
            inVendor = HexId(line, 0, id);
            if (inVendor) {
                vendor = id;
                vendors_[vendor] = NameAfter(line, 5);
            }
        } else if (inVendor && line.size() > 1 && line[1] != '\t' && HexId(line, 1, id)) {
            // The name starts after the tab, four digits and a space; lines with a second tab
            // (subsystems) were excluded above.
            devices_[vendor << 16 | id] = NameAfter(line, 6);
        }
    }
    // A file that opens but has no vendor lines also counts as a failure.
    return !vendors_.empty();
}

std::string PciIdNames::Vendor(std::uint32_t vendorId) const {
    auto it = vendors_.find(vendorId);
    return it == vendors_.end() ? std::string() : it->second;
}

std::string PciIdNames::Device(std::uint32_t vendorId, std::uint32_t deviceId) const {
    auto it = devices_.find(vendorId << 16 | deviceId);
    return it == devices_.end() ? std::string() : it->second;
}

}  // namespace slotscan
