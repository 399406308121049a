#pragma once
// Requests sent straight to the emulated driver and a log sink that keeps its lines.
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pcidrv/PciBus.h"
#include "testsupport/Files.h"

namespace drivertest {

struct CapturedLog {
    std::vector<std::pair<std::string, int>> lines;
    pcidrv::LogSink Sink() {
        return [this](const std::string& text, int code) { lines.emplace_back(text, code); };
    }
    // The first line containing `part`, or nullptr.
    const std::pair<std::string, int>* Find(const std::string& part) const;
    int Count(const std::string& part) const;
};

// Every byte the bus was asked to write, counted by (location, BAR, offset).
struct WriteLog {
    std::map<pcidrv::WriteKey, std::uint64_t> counts;
    pcidrv::WriteObserver Observer() {
        return [this](const pcidrv::WriteKey& key) { ++counts[key]; };
    }
};

using testsupport::ReadFile;
using testsupport::TempFolder;

struct ScanEntry {
    pcidrv::Location location;
    std::uint32_t vendorId, deviceId;
};
std::vector<ScanEntry> Scan(windriver::WinDriverDevice& driver);
windriver::WinDriverResourceList CardInfo(windriver::WinDriverDevice& driver, const pcidrv::Location& at,
                                          std::uint32_t* status = nullptr);
std::uint32_t ReadConfig(windriver::WinDriverDevice& driver, const pcidrv::Location& at, std::uint32_t offset,
                         std::uint32_t count, std::uint8_t* out);
std::uint32_t Transfer(windriver::WinDriverDevice& driver, std::uint32_t command, std::uint64_t address, void* data,
                       std::uint32_t count);
std::uint32_t Register(windriver::WinDriverDevice& driver, windriver::WinDriverCardRegistration& r);
std::uint32_t Unregister(windriver::WinDriverDevice& driver, windriver::WinDriverCardRegistration& r);

// A simulated bus from `description` (written to a fresh folder); nullptr when it does not open.
std::unique_ptr<pcidrv::EmulatedPciDriver> OpenSimulated(const TempFolder& folder, const std::string& description,
                                                         CapturedLog& log, WriteLog* writes = nullptr);

}  // namespace drivertest
