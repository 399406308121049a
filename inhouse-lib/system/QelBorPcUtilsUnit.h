#pragma once
// The PC information report every program writes to its log at start-up.
#include <cstdint>
#include <string>
#include <vector>

#include "inhouse/PcReportFacts.h"

namespace inhouse {

struct NicRecord {
    int32_t index = 0;
    std::string type, name, description, ipAddress, gateway, macAddress;
};

}  // namespace inhouse

extern inhouse::NicRecord NicTable[4];  // the adapters of the last LogNetworkInfo

// Header, the five sections and the footer, each one log entry (code 0; the network
// entry's code is the number of adapters reported).
void LogPcInfo();
void LogOsInfo();
void LogMemoryInfo();
void LogDiskInfo();
void LogCpuInfo();
void LogNetworkInfo();

// False for a letter outside A..Z or one that names no drive.
bool GetDriveSpace(char letter, uint64_t& totalFreeBytes, uint64_t& totalBytes);

namespace inhouse {

// The texts themselves, from given facts (what the Log functions write).
struct PcInfoEntry {
    std::string text;
    int32_t code = 0;
};
std::string OsInfoText(const PcReportFacts& facts);
std::string MemoryInfoText(const PcReportFacts& facts);
std::string DiskInfoText(const PcReportFacts& facts);
std::string CpuInfoText(const PcReportFacts& facts);
// The network entries: the failure line when the list cannot be read, the adapter entry,
// and "NO NIC ADAPTERS FOUND" when none was reported.
std::vector<PcInfoEntry> NetworkInfoEntries(const PcReportFacts& facts);
std::vector<PcInfoEntry> PcInfoEntries(const PcReportFacts& facts);  // the whole report

// Tables of the report.
std::string WindowsOsName(uint32_t major, uint32_t minor, int32_t platformId);
std::string PlatformText(int32_t platformId);
std::string DriveTypeText(uint32_t driveType);
std::string ArchitectureText(uint32_t architecture);
std::string ProcessorTypeText(uint32_t processorType);

}  // namespace inhouse
