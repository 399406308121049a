#pragma once
// Where the main window and the four card windows were, and which card windows were
// open: kept while the console runs and in "Rt61Last.pos" between runs.
#include <string>

namespace rt61 {

inline constexpr const char* PositionsFileBaseName = "Rt61Last.pos";

struct CardPosition {
    int left = 200;
    int top = 200;
    bool wasVisible = false;
};

struct PositionTable {
    int mainLeft = 120;
    int mainTop = 140;
    CardPosition cards[4];
};

// All four card sections are written whatever the card count.
bool WritePositionsFile(const std::string& file, const PositionTable& table);
// A key that is present and readable replaces the table's value; others leave it.
void ReadPositionsFile(const std::string& file, PositionTable& table);

}  // namespace rt61
