#include "Rt63SetupFiles.h"

#include <cstdio>
#include <functional>

#include "IrigSetupKeys.h"
#include "QelBorFilesUnit.h"
#include "QelWinSpeakerUnit.h"

namespace rt63 {

namespace {

std::string CardText(int i) { return std::to_string(i); }

// Builds the new file beside the old one and renames it over it, so a crash or a full
// disk never leaves a half-written settings file.
bool ReplaceSettingsFile(const std::string& file, const std::function<bool(const std::string&)>& write) {
    const std::string fresh = file + ".new";
    std::remove(fresh.c_str());
    // A write that failed (a full disk) leaves an incomplete file: keep the old one.
    if (!write(fresh) || !FlushSettingsFile(fresh) || std::rename(fresh.c_str(), file.c_str()) != 0) {
        std::remove(fresh.c_str());
        return false;
    }
    return true;
}

std::string CardSection(int i) { return "Card Position Area CardNum_" + CardText(i); }
std::string CardKey(int i, const char* suffix) { return "Card " + CardText(i + 1) + suffix; }

}  // namespace

bool LoadSetupFile(progrt63class& model, const std::string& file, const std::string& configFileName,
                   std::string& setupFileName) {
    if (!FileExists(file)) return false;
    if (file == configFileName) {
        std::string last;
        if (ReadIniString(file, "CommonArea", "LastSetupFile", last) && FileExists(last)) setupFileName = last;
    }
    const int count = model.CardCount();
    for (int i = 0; i < count; ++i) {
        const std::string section = "BITSYNC_" + CardText(i);
        Rt63BitsyncSetup setup = model.Setup(i);
        ReadBitsyncSection(file, section, setup);
        model.SetSetup(i, setup);
        bool quick = false;
        if (ReadIniBool(file, section, "QuickReactMode", quick)) model.Slot(i).quickReact = quick;
    }
    for (int i = 0; i < count; ++i) irig::ReadIrigSetupKeys(file, "IRIG_" + CardText(i), model.Slot(i).irig.Setup);
    return true;
}

SaveResult SaveSetupFile(progrt63class& model, const std::string& file, const std::string& configFileName,
                         const std::string& setupFileName) {
    if (FileIsProtected(file)) return SaveResult::Protected;
    BackupFile(file);
    const bool ok = ReplaceSettingsFile(file, [&](const std::string& out) {
        bool ok = file != configFileName || WriteIniString(out, "CommonArea", "LastSetupFile", setupFileName);
        const int count = model.CardCount();
        for (int i = 0; i < count; ++i) {
            const std::string section = "BITSYNC_" + CardText(i);
            ok = WriteBitsyncSection(out, section, model.Setup(i)) && ok;
            ok = WriteIniBool(out, section, "QuickReactMode", model.Slot(i).quickReact) && ok;
        }
        for (int i = 0; i < count; ++i)
            ok = irig::WriteIrigSetupKeys(out, "IRIG_" + CardText(i), model.Slot(i).irig.Setup) && ok;
        return ok;
    });
    return ok ? SaveResult::Saved : SaveResult::Failed;
}

void ReadPositions(const std::string& file, PositionTable& table) {
    ReadIniInteger(file, "Position Area Main", "Left", table.mainLeft);
    ReadIniInteger(file, "Position Area Main", "Top", table.mainTop);
    for (int i = 0; i < kMaxCards; ++i) {
        ReadIniInteger(file, CardSection(i), CardKey(i, "_left"), table.cards[i].left);
        ReadIniInteger(file, CardSection(i), CardKey(i, "_top"), table.cards[i].top);
        ReadIniBool(file, CardSection(i), CardKey(i, "_WasVisible"), table.cards[i].wasVisible);
    }
}

bool WritePositions(const std::string& file, const PositionTable& table, bool writeWasVisible) {
    if (FileIsProtected(file)) return false;
    return ReplaceSettingsFile(file, [&](const std::string& out) {
        // Keys the table does not cover survive the rewrite.
        if (FileExists(file)) CopyFileBytes(file, out);
        bool ok = WriteIniInteger(out, "Position Area Main", "Left", table.mainLeft);
        ok = WriteIniInteger(out, "Position Area Main", "Top", table.mainTop) && ok;
        for (int i = 0; i < kMaxCards; ++i) {
            ok = WriteIniInteger(out, CardSection(i), CardKey(i, "_left"), table.cards[i].left) && ok;
            ok = WriteIniInteger(out, CardSection(i), CardKey(i, "_top"), table.cards[i].top) && ok;
            if (writeWasVisible)
                ok = WriteIniBool(out, CardSection(i), CardKey(i, "_WasVisible"), table.cards[i].wasVisible) && ok;
        }
        return ok;
    });
}

}  // namespace rt63
