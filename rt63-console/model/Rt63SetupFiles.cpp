/*
 * Moves every card's bitsync setup, quick react flag and IRIG setup between the model and a setup
 * or configuration file, using one "BITSYNC_n" and one "IRIG_n" section per card index. Loading
 * reads over the values the model already holds and ends with SetupsReplaced, so the cards must be
 * sent their setups again. Saving builds a SettingsText with WriteCardSections and hands it to the
 * console library. For the configuration file, that text also carries the last setup file's name
 * and the section names of cards that are not present.
 */
#include "rt63/Rt63SetupFiles.h"

#include <filesystem>

#include "console/SettingsFileRead.h"
#include "console/SettingsFileSave.h"
#include "inhouse/QelBorFilesUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/SettingsText.h"
#include "irig/IrigSetupKeys.h"

namespace rt63 {

namespace {
std::string CardText(int i) { return std::to_string(i); }
}  // namespace

bool LoadSetupFile(progrt63class& model, const std::string& file, const std::string& configFileName,
                   std::string& setupFileName) {
    const bool configuration = file == configFileName;
    // At start-up, before anything is read or written in the folder.
    if (configuration) console::RemoveLeftoverTemporaries(std::filesystem::path(file).parent_path().string());
    if (!FileExists(file)) return false;
    if (!console::SettingsFileReadable(configuration ? "CONFIGURATION FILE" : "SETUP FILE", file, configuration))
        return false;
    if (file == configFileName) {
        std::string last;
        // The name is taken only when that file still exists, so a stale name leaves setupFileName
        // as it was.
        if (ReadIniString(file, "CommonArea", "LastSetupFile", last) && FileExists(last)) setupFileName = last;
    }
    const int count = model.CardCount();
    for (int i = 0; i < count; ++i) {
        const std::string section = "BITSYNC_" + CardText(i);
        // Reading into a copy of the present setup lets keys missing from the section keep the
        // model's values.
        Rt63BitsyncSetup setup = model.Setup(i);
        ReadBitsyncSection(file, section, setup);
        model.SetSetup(i, setup);
        bool quick = false;
        // ReadBitsyncSection has already put QuickReactMode into the setup's own field; this
        // copies the same key into the card's separate flag, which is the one SendSetups sends.
        if (ReadIniBool(file, section, "QuickReactMode", quick)) model.SetQuickReact(i, quick);
    }
    for (int i = 0; i < count; ++i) irig::ReadIrigSetupKeys(file, "IRIG_" + CardText(i), model.Irig(i).Setup);
    // Marks every card as not loaded, since the new setups have not reached the cards yet.
    model.SetupsReplaced();
    return true;
}

namespace {

// Every card's bitsync and IRIG sections, in file order. False when a key could not be kept.
bool WriteCardSections(progrt63class& model, inhouse::inifile::SettingsText& text) {
    bool ok = true;
    const int count = model.CardCount();
    for (int i = 0; i < count; ++i) {
        const std::string section = "BITSYNC_" + CardText(i);
        // The write is evaluated before ok, so one failed key does not stop the other keys and
        // sections from being written.
        ok = WriteBitsyncSection(text, section, model.Setup(i)) && ok;
        // Written again after the record's own: the card's flag is the value that stays.
        ok = text.SetBool(section, "QuickReactMode", model.QuickReact(i)) && ok;
    }
    for (int i = 0; i < count; ++i)
        ok = irig::WriteIrigSetupKeys(text, "IRIG_" + CardText(i), model.Irig(i).Setup) && ok;
    return ok;
}

}  // namespace

console::ConfigurationSnapshot ConfigurationSnapshotOf(progrt63class& model, const std::string& configFileName,
                                                       const std::string& setupFileName) {
    console::ConfigurationSnapshot snapshot;
    snapshot.file = configFileName;
    snapshot.lastSetupFile = setupFileName;
    snapshot.cardsPresent = model.DllLoaded() && !model.NoCards();
    // Without cards, the snapshot holds only the two file names, and its cards text and absent
    // sections stay empty.
    if (!snapshot.cardsPresent) return snapshot;
    snapshot.allKept = WriteCardSections(model, snapshot.cards);
    // Lists the section names for card indexes from the card count up to kMaxCards - 1; with two
    // cards the list starts at BITSYNC_2 and IRIG_2.
    for (int i = model.CardCount(); i < console::kMaxCards; ++i) {
        snapshot.absentCardSections.push_back("BITSYNC_" + CardText(i));
        snapshot.absentCardSections.push_back("IRIG_" + CardText(i));
    }
    return snapshot;
}

SaveResult SaveSetupFile(progrt63class& model, const std::string& file, const std::string& configFileName,
                         const std::string& setupFileName) {
    if (file == configFileName)
        return console::SaveConfiguration(ConfigurationSnapshotOf(model, configFileName, setupFileName));
    inhouse::inifile::SettingsText text;
    const bool ok = WriteCardSections(model, text);
    return console::SaveSetupText(file, text, ok);
}

}  // namespace rt63
