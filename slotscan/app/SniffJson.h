#pragma once
// The sniff as one JSON document (schema: slotscan/app/slotscan-report.schema.json).
#include <string>

#include "slotscan/PciDeviceTable.h"

namespace slotscan {

class PciIdNames;

// `names` adds vendor and device names where the list has them (may be null).
std::string FormatSniffJson(const PciDeviceTable& table, const PciIdNames* names = nullptr);

}  // namespace slotscan
