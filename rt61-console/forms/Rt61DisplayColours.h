#pragma once
// Colours every card window and its panels are painted with (Windows colour values).
#include <cstdint>

namespace rt61 {

struct Rt61DisplayColours {
    uint32_t background = 6697729;    // dark blue panels
    uint32_t valueText = 65535;       // yellow
    uint32_t captionText = 16777215;  // white
    uint32_t valueBackground = 0;     // black value labels
};

}  // namespace rt61
