#pragma once
// Colours every card window and its panels are painted with (Windows colour values).
#include <cstdint>

#include "inhouse/WindowsColor.h"

namespace rt61 {

struct Rt61DisplayColours {
    uint32_t background = 6697729;  // dark blue panels
    uint32_t valueText = inhouse::WindowsColors::kYellow;
    uint32_t captionText = inhouse::WindowsColors::kWhite;
    uint32_t valueBackground = inhouse::WindowsColors::kBlack;  // black value labels
};

}  // namespace rt61
