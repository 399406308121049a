#pragma once
// The bus sniff: every PCI device's IDs, location, resources, configuration space and,
// for PLX 9056/9080 bridges, the serial EEPROM, gathered into the device table.
#include "slotscan/PciDeviceTable.h"
#include "slotscan/SniffReport.h"

// Fills `table` from the driver.  Without a driver handle the table keeps what it held.
// The capacity argument is kept for its callers; the table's own size is what bounds it.
void GetPciCardInfo(int capacity, PciDeviceTable& table);

namespace slotscan {

// Memory, I/O and interrupt fields of `record` from a resource list, in list order;
// the walk ends at the eighth memory or I/O range.
void WalkResources(const windriver::WinDriverResourceList& list, PciDeviceRecord& record);

// Scan requests report at most this many devices, whatever their count field says.
inline constexpr int kPciScanLimit = windriver::kWinDriverScanCapacity;

}  // namespace slotscan
