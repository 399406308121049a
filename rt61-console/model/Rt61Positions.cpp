#include "Rt61Positions.h"

#include <filesystem>
#include <system_error>

#include "QelBorFilesUnit.h"

namespace rt61 {

namespace {
std::string CardSection(int card) { return "Card Position Area CardNum_" + std::to_string(card); }
std::string CardKey(int card, const char* what) { return "Card " + std::to_string(card + 1) + "_" + what; }

void ReadInt(const std::string& file, const std::string& section, const std::string& key, int& out) {
    int32_t v = 0;
    if (ReadIniInteger(file, section, key, v)) out = v;
}
}  // namespace

bool WritePositionsFile(const std::string& target, const PositionTable& table) {
    // Written whole beside the file and renamed over it: the sections always come in
    // their order, and a crash never leaves half a file.
    const std::string file = target + ".new";
    std::error_code ec;
    std::filesystem::remove(file, ec);
    bool ok = WriteIniInteger(file, "Position Area Main", "Left", table.mainLeft);
    ok = WriteIniInteger(file, "Position Area Main", "Top", table.mainTop) && ok;
    for (int c = 0; c < 4; ++c) {
        const std::string section = CardSection(c);
        ok = WriteIniInteger(file, section, CardKey(c, "left"), table.cards[c].left) && ok;
        ok = WriteIniInteger(file, section, CardKey(c, "top"), table.cards[c].top) && ok;
        ok = WriteIniBool(file, section, CardKey(c, "WasVisible"), table.cards[c].wasVisible) && ok;
    }
    // An incomplete file (a full disk) never replaces the old one; synced before the
    // rename, so the name never points at data still in flight.
    ok = ok && FlushSettingsFile(file);
    if (ok) std::filesystem::rename(file, target, ec);
    if (!ok || ec) {
        std::filesystem::remove(file, ec);
        return false;
    }
    return true;
}

void ReadPositionsFile(const std::string& file, PositionTable& table) {
    ReadInt(file, "Position Area Main", "Left", table.mainLeft);
    ReadInt(file, "Position Area Main", "Top", table.mainTop);
    for (int c = 0; c < 4; ++c) {
        const std::string section = CardSection(c);
        ReadInt(file, section, CardKey(c, "left"), table.cards[c].left);
        ReadInt(file, section, CardKey(c, "top"), table.cards[c].top);
        bool visible = false;
        if (ReadIniBool(file, section, CardKey(c, "WasVisible"), visible)) table.cards[c].wasVisible = visible;
    }
}

}  // namespace rt61
