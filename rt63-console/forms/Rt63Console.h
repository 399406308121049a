#pragma once
// Program-wide state the console's forms share (one instance, owned by the main form;
// tests build their own).
#include <cstdint>

#include "console/Positions.h"
#include "inhouse/WindowsColor.h"
#include "rt63/Rt63SetupFiles.h"
#include "rt63/progrt63class.h"

namespace rt63 {

struct DisplayColours {
    uint32_t background = 6697729;  // dark blue
    uint32_t valueText = inhouse::WindowsColors::kYellow;
    uint32_t captionText = inhouse::WindowsColors::kWhite;
};

struct Rt63Console {
    progrt63class* model = nullptr;
    bool AltLoopBandwidthMode = false;
    DisplayColours colours;
    console::PositionTable positions;
};

// Sends a card's IRIG and bitsync setups through the card model (in the alternate
// loop-bandwidth mode the card gets the shifted entry). True: the card took them.
bool SendCardSetups(Rt63Console& console, int card);

// Lock-status texts and colours of the status strip and the link-analysis LED.
const char* LockStatusText(int32_t status);  // "" outside 0..5
uint32_t LockStatusColour(int32_t status);   // grey outside 0..5

}  // namespace rt63
