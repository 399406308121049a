#pragma once
// Program-wide state the console's forms share (one instance, owned by the main form;
// tests build their own).
#include <array>
#include <cstdint>

#include "Rt63SetupFiles.h"
#include "progrt63class.h"

class TRt63MmiForm;

namespace rt63 {

struct DisplayColours {
    uint32_t background = 6697729;
    uint32_t valueText = 65535;
    uint32_t captionText = 16777215;
};

struct Rt63Console {
    progrt63class* model = nullptr;
    bool AltLoopBandwidthMode = false;
    DisplayColours colours;
    PositionTable positions;
    std::array<TRt63MmiForm*, kMaxCards> CardWindows{};
};

// Lock-status texts and colours of the status strip and the link-analysis LED.
const char* LockStatusText(int32_t status);  // "" outside 0..5
uint32_t LockStatusColour(int32_t status);   // grey outside 0..5

}  // namespace rt63
