#pragma once
// The facts of the PC report in the fields the report prints (those of the Windows
// system information calls), and where they come from.  Tests install their own.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/SystemFacts.h"

namespace inhouse {

struct PcReportFacts {
    // O/S
    std::string osBits = "32";
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    int32_t platformId = 0;
    std::string servicePack;
    std::optional<std::string> osName;        // unset: from the Windows version table
    std::optional<std::string> platformText;  // unset: from the platform table
    std::string productSuite;                 // empty: the line is left out

    // Memory, bytes
    uint64_t totalPhys = 0, availPhys = 0;
    uint64_t totalPageFile = 0, availPageFile = 0;
    uint64_t totalVirtual = 0, availVirtual = 0;

    // Disks: drive letters C..Z that exist
    struct Drive {
        char letter = 'C';
        uint64_t totalBytes = 0;
        uint64_t totalFreeBytes = 0;
        uint32_t driveType = 0;  // 0 unknown, 1 no root, 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk
    };
    std::vector<Drive> drives;

    // CPU
    uint32_t processorArchitecture = 0;
    uint32_t oemId = 0;  // the word whose low half is the architecture
    uint32_t activeProcessorMask = 0;
    uint32_t numberOfProcessors = 0;
    uint32_t processorType = 0;
    uint32_t pageSize = 0;
    uint32_t processorLevel = 0;
    uint32_t processorRevision = 0;
    std::string mhz;  // the "~MHz" text; empty: unknown
    std::string vendorIdentifier;
    std::string processorName;

    // Network adapters, in the order the report lists them
    struct Adapter {
        uint32_t comboIndex = 0;
        uint32_t type = 0;  // 1 other, 6 Ethernet, 9 token ring, 15 FDDI, 23 PPP, 24 loopback, 28 SLIP, ...
        std::string name;
        std::string description;
        std::vector<uint8_t> address;  // at most 7 bytes
        std::string ipAddress, ipMask, gateway;
    };
    std::vector<Adapter> adapters;
    int adapterError = 0;  // non-zero: the adapter list could not be read
};

// Linux facts mapped onto the report's fields.  The virtual memory is this process's own:
// its user address space and what is left of it after its mapped size (VmSize).  The
// adapters that are up with an IPv4 address come first, the rest after them, each group
// by interface index, so that the real adapter is always among the four reported.
PcReportFacts MapSystemFacts(const platform::SystemFacts& facts);

// Where the report's facts come from; the default reads this machine.  An empty
// source restores the default.
using PcReportFactsSource = std::function<PcReportFacts()>;
void SetPcReportFactsSource(PcReportFactsSource source);
PcReportFacts CurrentPcReportFacts();

}  // namespace inhouse
