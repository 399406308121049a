#pragma once
// The sniff report: the device table as text for the window and as entries for the log.
#include <string>

#include "slotscan/PciDeviceTable.h"

namespace slotscan {

class PciIdNames;

inline constexpr const char* kNoDevicesText = "No PCI Devices to Log.  Assume something broke";
// The report's first line after a sniff of a simulated bus: its devices are invented.
inline constexpr const char* kSimulatedBusLine =
    "SIMULATED BUS: these devices come from SimulatedPciBus.txt, not from this machine's PCI bus";

// What the table could not hold, as one text (empty when nothing was left out).
std::string LeftOutText(const PciDeviceTable& table);

}  // namespace slotscan

// One device's blocks: identity, failure, no-resources, resources, registers, EEPROM.
// `names`: a line with the vendor's and the device's names under the location (slotscan-report --names).
std::string FormatDeviceReport(const PciDeviceTable& table, int k, const slotscan::PciIdNames* names = nullptr);
// The whole report (CR LF line ends), or kNoDevicesText when the table is empty; after a
// sniff of a simulated bus either starts with kSimulatedBusLine.
std::string FormatSniffReport(const PciDeviceTable& table, const slotscan::PciIdNames* names = nullptr);
// The same report into the error log: header (code = count), one entry per device
// (codes 1, 2, 3 ...), footer (code = count).
void LogSniffReport(const PciDeviceTable& table);
