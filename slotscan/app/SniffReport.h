#pragma once
// The sniff report: the device table as text for the window and as entries for the log.
#include <string>

#include "PciDeviceTable.h"

class PciIdNames;

inline constexpr const char* NoDevicesText = "No PCI Devices to Log.  Assume something broke";
// The report's first line after a sniff of a simulated bus: its devices are invented.
inline constexpr const char* SimulatedBusLine =
    "SIMULATED BUS: these devices come from SimulatedPciBus.txt, not from this machine's PCI bus";

// One device's blocks: identity, failure, no-resources, resources, registers, EEPROM.
// `names`: a line with the vendor's and the device's names under the location (slotscan-report --names).
std::string FormatDeviceReport(const PciDeviceTable& table, int k, const PciIdNames* names = nullptr);
// The whole report (CR LF line ends), or NoDevicesText when the table is empty; after a
// sniff of a simulated bus either starts with SimulatedBusLine.
std::string FormatSniffReport(const PciDeviceTable& table, const PciIdNames* names = nullptr);
// The same report into the error log: header (code = count), one entry per device
// (codes 1, 2, 3 ...), footer (code = count).
void LogSniffReport(const PciDeviceTable& table);
// What the table could not hold, as one text (empty when nothing was left out).
std::string LeftOutText(const PciDeviceTable& table);
