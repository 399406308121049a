/*
 * Emulates the driver device inside the process. A factory makes a WinDriverDevice, which is
 * stored under the next handle value in a map standing in for the system's handle table.
 * WinDriverIoctl passes each control code and record to the device of its handle.
 * OpenWinDriverDevice keeps one global handle open and reuses it, queries the version into a
 * global record and logs it; the bus checks read that record's text.
 */
#include "windriver/WinDriverAccess.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "inhouse/QelWinSpeakerUnit.h"

windriver::WinDriverHandleValue WinDriverHandle = windriver::kInvalidWinDriverHandle;
windriver::WinDriverVersionRequest WinDriverVersionRecord{};

namespace windriver {

namespace {

// The open devices by handle value: what the operating system's handle table would be.
std::map<WinDriverHandleValue, std::unique_ptr<WinDriverDevice>>& OpenDevices() {
    static std::map<WinDriverHandleValue, std::unique_ptr<WinDriverDevice>> devices;
    return devices;
}

// Handle values look like the system's: small multiples of 4, never reused in a run,
// so a request on a closed handle cannot reach a newer device.
WinDriverHandleValue nextHandle = 0x100;

WinDriverDeviceFactory& Factory() {
    static WinDriverDeviceFactory factory;
    return factory;
}

}  // namespace

}  // namespace windriver

std::uint32_t WinDriverIoctl(std::uint32_t controlCode, windriver::WinDriverHandleValue handle, void* record,
                             std::uint32_t recordSize) {
    std::uint32_t output = windriver::kWinDriverStatusError;  // what the caller sees when the driver writes nothing
    // An invalid handle gets its own status; an unknown handle or a null record gets the plain
    // error without any device being called.
    if (handle == windriver::kInvalidWinDriverHandle) return windriver::kWinDriverStatusInvalidDriverHandle;
    auto& devices = windriver::OpenDevices();
    auto it = devices.find(handle);
    if (it == devices.end() || record == nullptr) return output;
    output = it->second->Control(controlCode, record, recordSize);
    return output;
}

windriver::WinDriverHandleValue OpenWinDriverDevice() {
    // Zero and the invalid value both mean that no device is open.
    if (WinDriverHandle != 0 && WinDriverHandle != windriver::kInvalidWinDriverHandle) return WinDriverHandle;

    std::unique_ptr<windriver::WinDriverDevice> device = windriver::Factory() ? windriver::Factory()() : nullptr;
    // No factory set, or a factory that returns nullptr, leaves the handle invalid.
    if (!device) return windriver::kInvalidWinDriverHandle;
    const windriver::WinDriverHandleValue handle = windriver::nextHandle;
    windriver::nextHandle += 4;
    windriver::OpenDevices()[handle] = std::move(device);
    // Set before the version query, because QueryWinDriverVersion calls back into this function
    // and must find the handle already open rather than open another one.
    WinDriverHandle = handle;

    QueryWinDriverVersion();
    const windriver::WinDriverVersionRequest version = windriver::WinDriverVersionCopy();
    const auto number = static_cast<std::int32_t>(version.version);
    // A version of 1234 logs as 12 and 34 around the dot.
    LogMessage("WINDRIVER Version " + FormatFixedCompact(number / 100, 6, 0) + "." +
                   FormatFixedCompact(number % 100, 6, 0),
               number);
    LogMessage("WINDRIVER Handle " + FormatHex(static_cast<std::uint32_t>(handle), 8, true),
               static_cast<std::int32_t>(handle));
    LogMessage(std::string(55, '>'), 1);
    return handle;
}

bool QueryWinDriverVersion() {
    // Zeroed first, so a device that writes nothing leaves version 0 and empty text.
    std::memset(&WinDriverVersionRecord, 0, sizeof WinDriverVersionRecord);
    const windriver::WinDriverHandleValue handle = OpenWinDriverDevice();
    if (handle == windriver::kInvalidWinDriverHandle) return false;
    WinDriverHandle = handle;
    // The ioctl's status is not checked: true only means that a handle was available.
    WinDriverIoctl(windriver::kWinDriverCodeVersion, handle, &WinDriverVersionRecord, sizeof WinDriverVersionRecord);
    return true;
}

namespace windriver {

WinDriverVersionRequest WinDriverVersionCopy() { return WinDriverVersionRecord; }

namespace {

// The emulated driver names its bus at the end of its version text.
bool OpenBusIs(const std::string& name) {
    if (WinDriverHandle == 0 || WinDriverHandle == kInvalidWinDriverHandle) return false;
    // The text ends at the first NUL, or after all 128 bytes if there is none.
    const std::string text(WinDriverVersionRecord.text,
                           strnlen(WinDriverVersionRecord.text, sizeof WinDriverVersionRecord.text));
    const std::string tail = " " + name + " bus";
    // For "sysfs" the text must end in " sysfs bus", leading space included.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool WinDriverOnLiveBus() { return OpenBusIs("sysfs"); }

bool WinDriverOnSimulatedBus() { return OpenBusIs("simulated"); }

}  // namespace windriver

bool OpenJungoDriver() {
    LogMessage(std::string("OpenJungoDriver says default driver is: ") + windriver::kWinDriverDevicePath, 161028);
    if (!QueryWinDriverVersion()) {
        LogMessage("HARDWARE DRIVER NOT LOADED.  CANNOT NOT TALK TO HARDWARE!!!!!!!!!!!!!!", 1);
        return false;
    }
    return true;
}

int CloseWinDriverDevice(windriver::WinDriverHandleValue handle, int closeFlag) {
    // A zero flag or no handle leaves everything open and returns the flag unchanged. Otherwise
    // the device is erased (a no-op for an unknown handle), the global handle is reset and 0 is
    // returned.
    if (closeFlag == 0 || handle == 0 || handle == windriver::kInvalidWinDriverHandle) return closeFlag;
    windriver::OpenDevices().erase(handle);
    WinDriverHandle = windriver::kInvalidWinDriverHandle;
    return 0;
}

namespace windriver {

// This affects only later opens; a device already open stays as it is.
void SetWinDriverDeviceFactory(WinDriverDeviceFactory factory) { Factory() = std::move(factory); }

}  // namespace windriver
