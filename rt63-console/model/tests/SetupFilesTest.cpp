// Setup files, the configuration file and the positions file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "inhouse/QelBorFilesUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "rt63/Rt63SetupFiles.h"

using namespace rt63;
using namespace rt63test;

namespace {

// config is built from folder, so folder must stay declared before it.
class SetupFilesTest : public ::testing::Test {
protected:
    void SetUp() override { Fake().Reset(); }
    StartupFolder folder;
    std::string config = folder.File(kConfigFileName);
};

// The setup asks for QuickReactMode 1, but the card flag is false, so the file holds 0. Loading it
// into a model whose flag is true sets both the setup field and the flag back to off. The IRIG
// setup and the other fields round-trip unchanged.
TEST_F(SetupFilesTest, SaveAndLoadRoundTripWithQuickReactFromTheCard) {
    std::string setupName;
    {
        progrt63class model(FakeDll());
        model.EditSetup(1, [](Rt63BitsyncSetup& s) {
            s.BitRate = 300000;
            s.InputCode = 4;
            s.QuickReactMode = 1;
        });
        model.SetQuickReact(1, false);  // the card's flag is the value that stays
        model.Irig(1).Setup.SourceFormat = 2;
        model.Irig(1).Setup.SourceExternal = 1;
        ASSERT_EQ(SaveSetupFile(model, folder.File("A.RT60P"), config, ""), SaveResult::Saved);
    }
    const std::string text = ReadFile(folder.File("A.RT60P"));
    EXPECT_EQ(text.find("CommonArea"), std::string::npos);  // only the configuration file names the last file
    EXPECT_NE(text.find("[BITSYNC_1]"), std::string::npos);
    EXPECT_NE(text.find("[IRIG_1]"), std::string::npos);
    EXPECT_EQ(text.find("BITSYNC_2"), std::string::npos);  // two cards, two sections
    // All BITSYNC sections are written before the first IRIG section.
    EXPECT_LT(text.find("[BITSYNC_1]"), text.find("[IRIG_0]"));

    progrt63class model(FakeDll());
    model.SetQuickReact(1, true);
    ASSERT_TRUE(LoadSetupFile(model, folder.File("A.RT60P"), config, setupName));
    const Rt63BitsyncSetup s = model.Setup(1);
    EXPECT_EQ(s.BitRate, 300000);
    EXPECT_EQ(s.InputCode, 4);
    EXPECT_EQ(s.QuickReactMode, 0);
    EXPECT_FALSE(model.QuickReact(1));
    EXPECT_EQ(model.Irig(1).Setup.SourceFormat, 2);
    EXPECT_EQ(model.Irig(1).Setup.SourceExternal, 1);
    // A plain setup file has no CommonArea, so it names no last file and setupName stays empty.
    EXPECT_EQ(setupName, "");
}

// A file saved with four cards loads into a two-card model. Cards 0 and 1 take 1000 and 1001,
// while card 2 is not read and keeps the default 1024000.
TEST_F(SetupFilesTest, ReadsOnlyTheCardsItHas) {
    Fake().cardCount = 4;
    {
        progrt63class four(FakeDll());
        for (int i = 0; i < 4; ++i) four.EditSetup(i, [i](Rt63BitsyncSetup& s) { s.BitRate = 1000 + i; });
        ASSERT_EQ(SaveSetupFile(four, folder.File("F.RT60P"), config, ""), SaveResult::Saved);
    }
    Fake().cardCount = 2;
    progrt63class two(FakeDll());
    std::string name;
    ASSERT_TRUE(LoadSetupFile(two, folder.File("F.RT60P"), config, name));
    EXPECT_EQ(two.Setup(0).BitRate, 1000);
    EXPECT_EQ(two.Setup(1).BitRate, 1001);
    EXPECT_EQ(two.Setup(2).BitRate, 1024000);
}

// A missing file makes the load fail and leaves the caller's name untouched.
TEST_F(SetupFilesTest, MissingFileChangesNothing) {
    progrt63class model(FakeDll());
    std::string name = "keep";
    EXPECT_FALSE(LoadSetupFile(model, folder.File("NONE.RT60P"), config, name));
    EXPECT_EQ(name, "keep");
}

// Saving the configuration records the setup path under CommonArea/LastSetupFile. A later load
// hands that path back only while the file exists, and an empty name once it has been removed.
TEST_F(SetupFilesTest, ConfigurationRemembersTheLastSetupFileOnlyWhileItExists) {
    progrt63class model(FakeDll());
    const std::string setup = folder.File("MINE.RT60P");
    WriteFile(setup, "");
    ASSERT_EQ(SaveSetupFile(model, config, config, setup), SaveResult::Saved);
    std::string last;
    EXPECT_TRUE(ReadIniString(config, "CommonArea", "LastSetupFile", last));
    EXPECT_EQ(last, setup);
    std::string name;
    ASSERT_TRUE(LoadSetupFile(model, config, config, name));
    EXPECT_EQ(name, setup);
    std::remove(setup.c_str());
    name.clear();
    ASSERT_TRUE(LoadSetupFile(model, config, config, name));
    EXPECT_EQ(name, "");
}

// A save copies the old file to ".BAK" before writing the new one and leaves no ".new" file
// behind. A read-only file is reported as Protected, left as it was, and gets no backup.
TEST_F(SetupFilesTest, SaveKeepsABackupAndLeavesAProtectedFileAlone) {
    progrt63class model(FakeDll());
    const std::string file = folder.File("B.RT60P");
    WriteFile(file, "[old]\r\nx=1\r\n");
    ASSERT_EQ(SaveSetupFile(model, file, config, ""), SaveResult::Saved);
    EXPECT_EQ(ReadFile(file + ".BAK"), "[old]\r\nx=1\r\n");
    EXPECT_NE(ReadFile(file).find("[BITSYNC_0]"), std::string::npos);
    EXPECT_FALSE(FileExists(file + ".new"));

    const std::string locked = folder.File("RO.RT60P");
    WriteFile(locked, "[kept]\r\n");
    chmod(locked.c_str(), 0444);
    EXPECT_EQ(SaveSetupFile(model, locked, config, ""), SaveResult::Protected);
    EXPECT_EQ(ReadFile(locked), "[kept]\r\n");
    EXPECT_FALSE(FileExists(locked + ".BAK")) << "a refused save made a backup";
}

// With the library absent, or loaded but finding no card, saving the configuration rewrites
// nothing: the file stays byte for byte, with no backup.
TEST_F(SetupFilesTest, WithoutRealCardsTheConfigurationKeepsItsCardSections) {
    const std::string saved =
        "[CommonArea]\r\nLastSetupFile=\r\n[BITSYNC_3]\r\nBitRate=31\r\n[IRIG_3]\r\nSourceFormat=IRIG G\r\n";
    WriteFile(config, saved);
    for (const std::string& library : {std::string("/nonexistent/RT63DLL.so"), FakeDll()}) {
        Fake().cardCount = 0;  // the scripted library finds no card: simulate mode
        progrt63class model(library);
        ASSERT_TRUE(!model.DllLoaded() || model.NoCards());
        ASSERT_EQ(SaveSetupFile(model, config, config, ""), SaveResult::Saved);
        EXPECT_EQ(ReadFile(config), saved) << library;
        EXPECT_FALSE(FileExists(config + ".BAK"));
    }
    Fake().Reset();
}

}  // namespace

namespace {

// A card missing this run keeps its setups, byte for byte, however many runs it misses.
TEST_F(SetupFilesTest, ACardMissingForRunsKeepsItsSections) {
    // After the reset, the scripted library reports two cards, as asserted below.
    Fake().Reset();
    {
        progrt63class model(FakeDll());
        ASSERT_EQ(model.CardCount(), 2);
        model.Irig(1).Setup.SourceFormat = 2;
        ASSERT_EQ(SaveSetupFile(model, config, config, ""), SaveResult::Saved);
    }
    const std::string twoCards = ReadFile(config);
    // Takes the text from "[name]" up to the CRLF before the next section. For the last section,
    // find returns npos, substr clamps the length, and the rest of the text is kept. An absent
    // section gives an empty string.
    auto section = [](const std::string& text, const std::string& name) {
        const auto at = text.find("[" + name + "]");
        if (at == std::string::npos) return std::string();
        return text.substr(at, text.find("\r\n[", at) - at);
    };
    // Two runs with only card 0 present must each leave card 1's sections identical to the
    // two-card save.
    Fake().cardCount = 1;
    for (int run = 0; run < 2; ++run) {
        progrt63class model(FakeDll());
        ASSERT_EQ(model.CardCount(), 1);
        ASSERT_EQ(SaveSetupFile(model, config, config, ""), SaveResult::Saved);
        const std::string now = ReadFile(config);
        for (const char* name : {"BITSYNC_1", "IRIG_1"}) {
            EXPECT_FALSE(section(twoCards, name).empty()) << name;
            EXPECT_EQ(section(now, name), section(twoCards, name)) << "run " << run << " " << name;
        }
        EXPECT_NE(now.find("[BITSYNC_0]"), std::string::npos);
    }
    Fake().Reset();
}

}  // namespace
