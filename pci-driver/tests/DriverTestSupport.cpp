/*
 * Wraps each control request of the emulated driver in a one-call test helper. Each helper fills a
 * zeroed request structure, hands it to the device's Control with its size, and returns either the
 * status or the unpacked reply. Configuration reads and transfers wrap the caller's memory in a
 * WinDriverUserBuffer and put its token in the request; that wrapper lives on the helper's stack,
 * so it outlasts the Control call. CapturedLog's lookups search the lines its sink gathered.
 * OpenSimulated writes a bus description into a folder and opens the driver from it with sysfs
 * turned off.
 */
#include "DriverTestSupport.h"

#include "windriver/WinDriverUserBuffer.h"

namespace drivertest {

// Lines are searched in the order they were logged, so the earliest line holding `part` as a
// substring wins.
const std::pair<std::string, int>* CapturedLog::Find(const std::string& part) const {
    for (const auto& line : lines) {
        if (line.first.find(part) != std::string::npos) return &line;
    }
    return nullptr;
}

int CapturedLog::Count(const std::string& part) const {
    int n = 0;
    // The comparison gives 0 or 1, so a line counts once however often `part` occurs in it.
    for (const auto& line : lines) n += line.first.find(part) != std::string::npos;
    return n;
}

std::vector<ScanEntry> Scan(windriver::WinDriverDevice& driver) {
    // Control's status is not checked; the zeroed request means a reply that was never filled
    // gives deviceCount 0 and so an empty list.
    auto request = std::make_unique<windriver::WinDriverPciScanRequest>();
    *request = {};
    driver.Control(windriver::kWinDriverCodePciScan, request.get(), sizeof *request);
    std::vector<ScanEntry> found;
    // Both bounds are needed: a deviceCount above kWinDriverScanCapacity must not index past the
    // fixed arrays.
    for (std::uint32_t i = 0; i < request->deviceCount && i < windriver::kWinDriverScanCapacity; ++i) {
        const windriver::WinDriverPciLocation& l = request->locations[i];
        found.push_back({{l.bus, l.slot, l.function}, request->ids[i].vendorId, request->ids[i].deviceId});
    }
    return found;
}

windriver::WinDriverResourceList CardInfo(windriver::WinDriverDevice& driver, const pcidrv::Location& at,
                                          std::uint32_t* status) {
    windriver::WinDriverCardInfoRequest request{};
    request.location = {at.bus, at.slot, at.function};
    const std::uint32_t s = driver.Control(windriver::kWinDriverCodePciCardInfo, &request, sizeof request);
    // The card list is returned even when `s` reports a failure; it is then whatever Control left
    // in the zeroed request.
    if (status) *status = s;
    return request.card;
}

std::uint32_t ReadConfig(windriver::WinDriverDevice& driver, const pcidrv::Location& at, std::uint32_t offset,
                         std::uint32_t count, std::uint8_t* out) {
    windriver::WinDriverUserBuffer buffer(out, count);
    windriver::WinDriverConfigRequest request{};
    request.location = {at.bus, at.slot, at.function};
    request.buffer = buffer.Token();
    request.offset = offset;
    request.byteCount = count;
    // readFlag 1 makes the request a read into `out`.
    request.readFlag = 1;
    return driver.Control(windriver::kWinDriverCodePciConfig, &request, sizeof request);
}

std::uint32_t Transfer(windriver::WinDriverDevice& driver, std::uint32_t command, std::uint64_t address, void* data,
                       std::uint32_t count) {
    windriver::WinDriverUserBuffer buffer(data, count);
    windriver::WinDriverTransferRequest request{};
    request.address = address;
    request.command = command;
    request.byteCount = count;
    request.autoIncrement = 1;
    request.buffer = buffer.Token();
    return driver.Control(windriver::kWinDriverCodeTransfer, &request, sizeof request);
}

// `r` goes by reference because the driver writes cardHandle and the interrupt handles back into
// it.
std::uint32_t Register(windriver::WinDriverDevice& driver, windriver::WinDriverCardRegistration& r) {
    return driver.Control(windriver::kWinDriverCodeCardRegister, &r, sizeof r);
}

std::uint32_t Unregister(windriver::WinDriverDevice& driver, windriver::WinDriverCardRegistration& r) {
    return driver.Control(windriver::kWinDriverCodeCardUnregister, &r, sizeof r);
}

std::unique_ptr<pcidrv::EmulatedPciDriver> OpenSimulated(const TempFolder& folder, const std::string& description,
                                                         CapturedLog& log, WriteLog* writes) {
    // The description must be on disk first, since OpenPciDriver reads it from startupFolder.
    testsupport::WriteFile(folder / pcidrv::kSimulatedBusFileName, description);
    pcidrv::DriverSetup setup;
    setup.startupFolder = folder.Path();
    // With sysfs off, a broken description cannot open the host's real bus instead.
    setup.allowSysfs = false;
    setup.log = log.Sink();
    // The write observer is installed only when a WriteLog is passed.
    if (writes) setup.writeObserver = writes->Observer();
    return pcidrv::OpenPciDriver(setup);
}

}  // namespace drivertest
