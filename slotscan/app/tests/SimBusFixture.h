#pragma once
// A small simulated bus for the sniffer's tests: ordinary devices, both PLX bridges
// with known EEPROM contents, a PLX chip whose EEPROM is not read, and the cards whose
// check fails.
#include <cstdio>
#include <filesystem>
#include <string>

#include "testsupport/Files.h"

namespace slotscan {

inline constexpr int kSimBusDeviceCount = 8;
// First line of the 9056's EEPROM block: word i = ((0x80 | i) << 8) | (i ^ 0x55).
inline constexpr const char* kSimBusEepromFirstLine =
    "  PLX EEProm Registers\n8055 8154 8257 8356 8451 8550 8653 8752 \n";
inline constexpr const char* kSimBusWalkFirstLine =
    "  PLX EEProm Registers\n0001 0002 0004 0008 0010 0020 0040 0080 \n";
inline constexpr const char* kSimBusMalformedLogText = "is malformed, line 3";
inline constexpr const char* kSimBusFileName = "SimulatedPciBus.txt";

inline std::string SimBusText() {
    std::string pattern, walk;
    char word[8];
    for (int i = 0; i < 64; ++i) {
        std::snprintf(word, sizeof word, " %04X", ((0x80 | i) << 8) | (i ^ 0x55));
        pattern += word;
        std::snprintf(word, sizeof word, " %04X", 1 << (i % 16));
        walk += word;
    }
    return "[driver]\nversion = 1430\n"
           "[00:00.0]\nid = 8086:29c0\n"
           "[00:02.0]\nid = 1234:1111\nbar0 = mem32 fd000000 1000000 prefetch\nbar2 = mem32 febf0000 1000\nirq = 11\n"
           "[00:03.0]\nid = 8086:100e\nbar0 = mem32 febc0000 20000\nbar1 = io c000 40\nirq = 10\nirq = 11\n"
           "[03:00.0]\nplx = 9056\nbar0 = mem32 febfe000 200\nbar1 = io e000 100\nbar2 = mem32 fe000000 100000\n"
           "irq = 17\neeprom-words =" +
           pattern +
           "\n"
           "[03:01.0]\nplx = 9080\nbar0 = mem32 febff000 100\nbar1 = io e100 100\nirq = 18\neeprom-words =" +
           walk +
           "\n"
           "[04:00.0]\nid = 10b5:9054\nbar0 = io d000 20\n"
           "[05:00.0]\nid = 1af4:1041\nbar0 = mem64 3800000000 100000\n"
           "[06:00.0]\nid = 8086:1234\nbar0 = mem32 fb000000 1000\nregister = nolock\n";
}

inline void WriteSimBus(const std::filesystem::path& dir) {
    testsupport::WriteFile(dir / kSimBusFileName, SimBusText());
}

inline void WriteMalformedSimBus(const std::filesystem::path& dir) {
    testsupport::WriteFile(dir / kSimBusFileName, "[03:00.0]\nplx = 9056\nbar1 = io zzzz 100\n");
}

}  // namespace slotscan
