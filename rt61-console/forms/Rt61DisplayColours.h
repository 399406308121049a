#pragma once
// Colours every card window and its panels are painted with (Windows colour values).
#include <cstdint>

#include "WindowsColor.h"

namespace rt61 {

struct Rt61DisplayColours {
    uint32_t background = 6697729;  // dark blue panels
    uint32_t valueText = WindowsColors::Yellow;
    uint32_t captionText = WindowsColors::White;
    uint32_t valueBackground = WindowsColors::Black;  // black value labels
};

}  // namespace rt61
