#pragma once
// Enumeration of the network adapters for the PC report.
#include <cstdint>
#include <string>
#include <vector>

// Adapter `n` (from 0) of the system's list.  False when the list ends first, or when it
// cannot be read (then "GetAdaptersInfo failed with error: <n>" is logged with code 1).
bool GetAdapterInfo(int n, int32_t& index, std::string& typeText, std::string& name, std::string& description,
                    std::vector<uint8_t>& address, std::string& ipAddress, std::string& ipMask, std::string& gateway);

namespace inhouse {

// "Other", "Ethernet", ... or "Unknown type <n>".
std::string AdapterTypeText(uint32_t type);

}  // namespace inhouse
