#pragma once
// The driver request layer: the process-wide device handle, opening and closing it,
// the one call convention shared by all requests, and the status texts.
//
// The "device" is the emulated PCI driver (pci-driver/).  By default an open chooses
// its bus from the start-up folder: the simulated bus when the description file
// (pcidrv::SimulatedBusFileName) is there, else the real bus read from
// /sys/bus/pci/devices.  Tests point it elsewhere with UseWinDriverBus or hand in any
// device with SetWinDriverDeviceFactory.
#include <cstdint>
#include <string>

#include "PciDriver.h"
#include "WinDriverDevice.h"
#include "WinDriverRecords.h"
#include "WinDriverUserBuffer.h"

// A device handle: -1 is the invalid-handle value; 0 also means "not open".
using WinDriverHandleValue = std::intptr_t;
inline constexpr WinDriverHandleValue InvalidWinDriverHandle = -1;

inline constexpr const char* WinDriverDevicePath = "\\\\.\\windrvr1430";

extern WinDriverHandleValue WinDriverHandle;        // the open device, or -1
extern WinDriverVersionRequest WinDriverVersionRecord;  // the last version answer

// Status of one request: -1 (0xFFFFFFFF) on an invalid handle without reaching the
// driver; 0x20000000 when the driver wrote nothing (an unknown handle); else the
// driver's status (0 success).
std::uint32_t WinDriverIoctl(std::uint32_t controlCode, WinDriverHandleValue handle, void* record,
                             std::uint32_t recordSize);

// Opens the device once per process and keeps it open; the first successful open logs
// the driver's version and handle.  -1 when it cannot be opened (nothing logged).
WinDriverHandleValue OpenWinDriverDevice();
bool QueryWinDriverVersion();
WinDriverVersionRequest WinDriverVersionCopy();
// Start-up: logs the default device and, on failure, the "HARDWARE DRIVER NOT LOADED" line.
bool OpenJungoDriver();
// Closes when the flag is set and the handle is open: returns 0; else the flag unchanged.
int CloseWinDriverDevice(WinDriverHandleValue handle, int closeFlag);

// True when the open device reads this machine's bus (as its version answer says),
// false on a simulated bus or with no device.
bool WinDriverOnLiveBus();
// True when the open device answers from a simulated bus description.
bool WinDriverOnSimulatedBus();

// First match in the status table; "Unrecognized error code" when none.
std::string WinDriverStatusText(std::uint32_t status);

// ---- Choosing the device -------------------------------------------------------------
// What the default device is opened with: the choices below, the log through LogMessage.
// A factory may start from it and change what a test needs.
pcidrv::DriverSetup WinDriverDefaultSetup();
// Any factory (nullptr restores the default choice).  Takes effect at the next open.
void SetWinDriverDeviceFactory(WinDriverDeviceFactory factory);
// The emulated driver on the bus chosen from `startupFolder` (empty: StartupDirectory,
// or the current folder before the log starts), with the real bus read from `sysfsRoot`.
void UseWinDriverBus(const std::string& startupFolder, const std::string& sysfsRoot = "/sys/bus/pci/devices");
// Whether the default device may read a PLX bridge's EEPROM on this machine's bus (off
// unless the operator asks; the driver still refuses non-root runs and cards a kernel
// driver holds).  Takes effect at the next open.
void SetWinDriverReadsPlxEeprom(bool on);
// Asked once per sniff, with the cards it names, before the default device's first write
// to a PLX EEPROM's control register on this machine's bus (empty: no question).  Takes
// effect at the next open.
void SetWinDriverEepromConsent(pcidrv::PlxEepromConsent ask);
