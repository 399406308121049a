#pragma once
// Program-wide state the console's forms share: one instance, owned by the main form and
// handed to the windows (tests build their own).
#include "console/Positions.h"
#include "rt61/Rt61ConsoleFlags.h"

namespace rt61 {

struct Rt61Console {
    ConsoleFlags flags;
    console::PositionTable positions;
};

}  // namespace rt61
