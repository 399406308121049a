#pragma once
// Where a console's main window and its four card windows were, and which card windows
// were open: kept while the console runs and in its positions file between runs. Both
// consoles use the same sections and keys.
#include <array>
#include <cstdint>
#include <string>

#include "console/SaveResult.h"

namespace console {

inline constexpr int kMaxCards = 4;

struct CardPosition {
    int32_t left = 200;
    int32_t top = 200;
    bool wasVisible = false;
    bool operator==(const CardPosition&) const = default;
};

struct PositionTable {
    int32_t mainLeft = 120;
    int32_t mainTop = 140;
    std::array<CardPosition, kMaxCards> cards{};
    bool operator==(const PositionTable&) const = default;
};

// A key that is present and readable replaces the table's value; others leave it.
void ReadPositionsFile(const std::string& file, PositionTable& table);
// All four card sections whatever the card count. Keys the table does not cover are
// kept; a read-only file is left as it is (Protected), and so is a file that could not
// be read at start-up (Kept) or cannot be read now (Failed). Safe on any thread.
SaveResult WritePositionsFile(const std::string& file, const PositionTable& table);

}  // namespace console
