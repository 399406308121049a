#include "Rt63SetupFiles.h"

#include "IrigSetupKeys.h"
#include "QelBorFilesUnit.h"
#include "QelWinSpeakerUnit.h"
#include "console/SettingsFileRead.h"
#include "console/SettingsFileSave.h"
#include "SettingsText.h"

namespace rt63 {

namespace {
std::string CardText(int i) { return std::to_string(i); }
}  // namespace

bool LoadSetupFile(progrt63class& model, const std::string& file, const std::string& configFileName,
                   std::string& setupFileName) {
    if (!FileExists(file)) return false;
    if (!console::SettingsFileReadable(file == configFileName ? "CONFIGURATION FILE" : "SETUP FILE", file))
        return false;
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
        if (ReadIniBool(file, section, "QuickReactMode", quick)) model.SetQuickReact(i, quick);
    }
    for (int i = 0; i < count; ++i) irig::ReadIrigSetupKeys(file, "IRIG_" + CardText(i), model.Irig(i).Setup);
    model.SetupsReplaced();
    return true;
}

SaveResult SaveSetupFile(progrt63class& model, const std::string& file, const std::string& configFileName,
                         const std::string& setupFileName) {
    const bool configuration = file == configFileName;
    if (configuration && (!model.DllLoaded() || model.NoCards()))
        return console::SaveConfigurationWithoutCards(file, setupFileName);

    inifile::SettingsText text;
    bool ok = !configuration || text.Set("CommonArea", "LastSetupFile", setupFileName);
    // Keys of [CommonArea] this program does not write (the history's CSV switch, an
    // operator's own) stay: the save must not cost them.
    if (configuration) text.Adopt(inifile::SettingsText::FromFile(file), "CommonArea");
    const int count = model.CardCount();
    for (int i = 0; i < count; ++i) {
        const std::string section = "BITSYNC_" + CardText(i);
        ok = WriteBitsyncSection(text, section, model.Setup(i)) && ok;
        // Written again after the record's own: the card's flag is the value that stays.
        ok = text.SetBool(section, "QuickReactMode", model.QuickReact(i)) && ok;
    }
    for (int i = 0; i < count; ++i) ok = irig::WriteIrigSetupKeys(text, "IRIG_" + CardText(i), model.Irig(i).Setup) && ok;
    return console::SaveSetupText(file, text, ok);
}

}  // namespace rt63
