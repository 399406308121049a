#pragma once
// The driver request layer: the process-wide device handle, opening and closing it,
// the one call convention shared by all requests, and the status texts.
//
// The layer opens whatever device the installed factory makes (SetWinDriverDeviceFactory);
// with none installed there is no driver, as on a machine without it.  The programs
// install the emulated PCI driver's (WinDriverPciBus.h); tests install their own.
#include <cstdint>
#include <string>

#include "windriver/WinDriverDevice.h"
#include "windriver/WinDriverRecords.h"
#include "windriver/WinDriverUserBuffer.h"

namespace windriver {

// A device handle: -1 is the invalid-handle value; 0 also means "not open".
using WinDriverHandleValue = std::intptr_t;
inline constexpr WinDriverHandleValue kInvalidWinDriverHandle = -1;

inline constexpr const char* kWinDriverDevicePath = "\\\\.\\windrvr1430";

}  // namespace windriver

extern windriver::WinDriverHandleValue WinDriverHandle;            // the open device, or -1
extern windriver::WinDriverVersionRequest WinDriverVersionRecord;  // the last version answer

// Status of one request: -1 (0xFFFFFFFF) on an invalid handle without reaching the
// driver; 0x20000000 when the driver wrote nothing (an unknown handle); else the
// driver's status (0 success).
std::uint32_t WinDriverIoctl(std::uint32_t controlCode, windriver::WinDriverHandleValue handle, void* record,
                             std::uint32_t recordSize);

// Opens the device once per process and keeps it open; the first successful open logs
// the driver's version and handle.  -1 when it cannot be opened (nothing logged).
windriver::WinDriverHandleValue OpenWinDriverDevice();
bool QueryWinDriverVersion();
// Start-up: logs the default device and, on failure, the "HARDWARE DRIVER NOT LOADED" line.
bool OpenJungoDriver();
// Closes when the flag is set and the handle is open: returns 0; else the flag unchanged.
int CloseWinDriverDevice(windriver::WinDriverHandleValue handle, int closeFlag);

// First match in the status table; "Unrecognized error code" when none.
std::string WinDriverStatusText(std::uint32_t status);

namespace windriver {

WinDriverVersionRequest WinDriverVersionCopy();

// True when the open device reads this machine's bus (as its version answer says),
// false on a simulated bus or with no device.
bool WinDriverOnLiveBus();
// True when the open device answers from a simulated bus description.
bool WinDriverOnSimulatedBus();

// ---- Choosing the device -------------------------------------------------------------
// The factory every later open makes its device with (nullptr: no device).  Takes effect
// at the next open.
void SetWinDriverDeviceFactory(WinDriverDeviceFactory factory);

}  // namespace windriver
