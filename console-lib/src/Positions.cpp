/*
 * Reads and writes the positions file as INI text, with one section for the main window and one
 * for each card. A read lays each readable key over the caller's table. A write builds the table's
 * sections first, keeps the old file's other keys, and replaces the file in one step. It writes
 * nothing when the file was kept unread or cannot be read now.
 */
#include "console/Positions.h"

#include "console/SettingsFileRead.h"
#include "inhouse/QelBorFilesUnit.h"
#include "inhouse/SettingsText.h"
#include "platform/Files.h"

namespace console {

namespace {
const char* const kMainSection = "Position Area Main";
// Sections count cards from zero and keys from one: card 0 uses section "Card Position Area
// CardNum_0" and key "Card 1_left".
std::string CardSection(int card) { return "Card Position Area CardNum_" + std::to_string(card); }
std::string CardKey(int card, const char* what) { return "Card " + std::to_string(card + 1) + "_" + what; }
}  // namespace

void ReadPositionsFile(const std::string& file, PositionTable& table) {
    // An unreadable file is marked kept, so later writes leave it alone and the table keeps its
    // defaults.
    if (!SettingsFileReadable("POSITIONS FILE", file, true)) return;
    ReadIniInteger(file, kMainSection, "Left", table.mainLeft);
    ReadIniInteger(file, kMainSection, "Top", table.mainTop);
    // All kMaxCards sections are read, whatever cards are present.
    for (int c = 0; c < kMaxCards; ++c) {
        const std::string section = CardSection(c);
        ReadIniInteger(file, section, CardKey(c, "left"), table.cards[c].left);
        ReadIniInteger(file, section, CardKey(c, "top"), table.cards[c].top);
        ReadIniBool(file, section, CardKey(c, "WasVisible"), table.cards[c].wasVisible);
    }
}

SaveResult WritePositionsFile(const std::string& file, const PositionTable& table) {
    SaveResult kept;
    kept.file = file;
    // Checked before any read: a file that failed its start-up read is never rewritten this run.
    if (KeptUnread(file)) {
        kept.status = SaveResult::Kept;
        kept.reason = "not read at start-up, left as it is";
        return kept;
    }
    // Its other keys would be lost with a file that cannot be read now; one read, so what
    // is adopted below is what was checked.
    platform::ReadResult read;
    const inhouse::inifile::SettingsText old = inhouse::inifile::SettingsText::FromFile(file, &read);
    // Only a Failed read stops the save; every other status, a missing file among them, goes on to
    // write.
    if (read.status == platform::ReadStatus::Failed) {
        kept.status = SaveResult::Failed;
        kept.reason = "could not be read: " + read.Reason();
        return kept;
    }
    // Its own sections first and in order, then whatever else the file held.
    inhouse::inifile::SettingsText text;
    text.SetInteger(kMainSection, "Left", table.mainLeft);
    text.SetInteger(kMainSection, "Top", table.mainTop);
    for (int c = 0; c < kMaxCards; ++c) {
        const std::string section = CardSection(c);
        text.SetInteger(section, CardKey(c, "left"), table.cards[c].left);
        text.SetInteger(section, CardKey(c, "top"), table.cards[c].top);
        text.SetBool(section, CardKey(c, "WasVisible"), table.cards[c].wasVisible);
    }
    // Keys of the old file that the table does not set are kept, after the table's sections.
    text.Adopt(old);
    // A read-only file comes back as Protected, and any other failed replace as Failed.
    return SaveResult::From(file, platform::ReplaceFileSafely(file, text.Text()));
}

}  // namespace console
