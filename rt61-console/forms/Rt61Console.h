#pragma once
// Program-wide state the console's forms share: one instance, owned by the main form and
// handed to the windows (tests build their own).
#include "Rt61ConsoleFlags.h"
#include "console/Positions.h"

namespace rt61 {

struct Rt61Console {
    ConsoleFlags flags;
    console::PositionTable positions;
};

}  // namespace rt61
