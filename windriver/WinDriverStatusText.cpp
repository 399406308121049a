#include <iterator>

#include "windriver/WinDriverAccess.h"

namespace {

struct StatusRow {
    std::uint32_t code;
    const char* text;
};

// Searched in order, first match wins: rows may be appended as more of the driver's
// statuses become known.  0 comes again later for the bus-level success, and must keep
// reading "Success".
constexpr StatusRow kStatusTable[] = {
    {0x00000000, "Success"},
    {0xFFFFFFFF, "Invalid WinDriver handle"},
    {0x20000000, "Error"},
    {0x20000001, "Invalid handle"},
    {0x20000005, "Insufficient resources"},
    {0x2000000E, "Resource overlap"},
    {0x2000000F, "Device not found"},
    {0x20000017, "Failed to map in user space"},
    {0x20000018, "Failed to map in kernel space"},
    {0x20000019, "No resources on the device"},
    {0x2000001B, "Invalid parameter"},
    {0x2000001C, "Incorrect WinDriver version installed"},
    {0x2000001E, "Failed open WinDriver"},
    {0x20000023, "Driver not installed"},
    {0x00000000, "USBD: Success"},
};

}  // namespace

std::string WinDriverStatusText(std::uint32_t status) {
    for (const StatusRow& row : kStatusTable) {
        if (row.code == status) return row.text;
    }
    return "Unrecognized error code";
}
