#pragma once
// The request layer wired to the emulated PCI driver (pci-driver/): the factory the
// programs install, and the choices it opens the driver with.
//
// An open chooses its bus from the start-up folder: the simulated bus when the
// description file (pcidrv::kSimulatedBusFileName) is there, else the real bus read from
// /sys/bus/pci/devices.  The choices take effect at the next open.
#include <string>

#include "pcidrv/PciDriver.h"
#include "windriver/WinDriverAccess.h"

namespace windriver {

// Opens the emulated driver with WinDriverDefaultSetup() at each open:
// SetWinDriverDeviceFactory(EmulatedPciDriverFactory()).
WinDriverDeviceFactory EmulatedPciDriverFactory();
// What the emulated driver is opened with: the choices below, the log through LogMessage.
// A test's factory may start from it and change what it needs.
pcidrv::DriverSetup WinDriverDefaultSetup();
// Installs the emulated driver's factory on the bus chosen from `startupFolder` (empty:
// StartupDirectory, or the current folder before the log starts), with the real bus read
// from `sysfsRoot`.
void UseWinDriverBus(const std::string& startupFolder, const std::string& sysfsRoot = pcidrv::kDefaultSysfsRoot);
// Whether the driver may read a PLX bridge's EEPROM on this machine's bus (off unless the
// operator asks; the driver still refuses non-root runs and cards a kernel driver holds).
void SetWinDriverReadsPlxEeprom(bool on);
// Asked once per sniff, with the cards it names, before the driver's first write to a PLX
// EEPROM's control register on this machine's bus (empty: no question).
void SetWinDriverEepromConsent(pcidrv::PlxEepromConsent ask);

}  // namespace windriver
