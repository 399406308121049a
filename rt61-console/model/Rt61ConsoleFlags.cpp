/*
 * Scans every busy flag across all cards and channels, and resets the whole set to its defaults.
 */
#include "rt61/Rt61ConsoleFlags.h"

namespace rt61 {

bool ConsoleFlags::AnyBusy() const {
    for (const auto& card : Busy)
        for (bool b : card)
            if (b) return true;
    return false;
}

void ConsoleFlags::Clear() { *this = ConsoleFlags{}; }

}  // namespace rt61
