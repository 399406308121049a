/*
 * Checks saving and loading setup files through a card model on the fake library: each card gets
 * BITSYNC_card_channel sections and an IRIG_card section, and the configuration file also holds a
 * CommonArea section naming the last setup file. The tests cover round trips, section and key
 * order, how loaded values are limited or ignored, backups, read-only files, and how sections of
 * cards absent this run survive a save. A test without its own FakeLibrary runs with the fake's
 * default of two cards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "Rt61TestSupport.h"
#include "inhouse/IniProfile.h"
#include "rt61/Rt61BitsyncRules.h"
#include "rt61/Rt61SetupFile.h"
#include "rt61/progrt61class.h"

using namespace rt61;

// All four paths lie in the test's own folder; config and setupFile are only names until a test
// writes them.
class SetupFileTest : public ::testing::Test {
protected:
    rt61test::StartupFolder folder;
    std::string lib = folder.InstallFake();
    std::string config = folder.File("RT61CFG.CFG");
    std::string setupFile = folder.File("MYSETUP.RT61");
};

// Edits spread over card 1 channel 1, card 0 channel 0 and card 1's IRIG reader are saved into the
// configuration; a second model loading it must match the first byte for byte and give back the
// remembered name.
TEST_F(SetupFileTest, RoundTripRestoresEveryChannelAndIrigReader) {
    std::string remembered = setupFile;
    {
        progrt61class model(lib);
        devapi::Rt61BitsyncSetup& s = model.Channel(1, 1)->setup;
        s.Bitrate = 12345678;
        s.PcmInputCode = 20;
        s.LoopBw = 7;
        s.EnhancedAcqMode = 1;
        s.BertEnable = 1;
        s.ModInputSelectM1 = -4;
        SetUserPattern(s, 0x00012345);
        ApplyDetectorIndex(s, 2);
        ApplySourceIndex(model.Channel(0, 0)->setup, 4);
        model.Card(1).irig.Setup.SourceFormat = 1;
        model.Card(1).irig.Setup.SourceExternal = 1;
        model.Card(1).irig.Setup.FlywheelEnabled = 0;
        model.Card(1).irig.Setup.GeneratorFormat = 2;
        rt61test::WriteFile(setupFile, "");  // the named setup file must exist to be remembered
        ASSERT_EQ(SaveSetupFile(model, config, config, remembered), SaveResult::Saved);

        progrt61class again(lib);
        std::string name;
        ASSERT_TRUE(LoadSetupFile(again, config, config, name));
        EXPECT_EQ(name, remembered);
        for (int card = 0; card < 2; ++card) {
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ(0, std::memcmp(&model.Channel(card, ch)->setup, &again.Channel(card, ch)->setup,
                                         sizeof(devapi::Rt61BitsyncSetup)))
                    << card << "/" << ch;
            EXPECT_EQ(
                0, std::memcmp(&model.Card(card).irig.Setup, &again.Card(card).irig.Setup, sizeof(devapi::IrigSetup)));
        }
    }
}

// Saving into the configuration puts CommonArea first; saving anywhere else writes only the card
// sections, card then channel, with the IRIG sections last.
TEST_F(SetupFileTest, SectionsAndKeysComeInTheirOrder) {
    progrt61class model(lib);
    ASSERT_EQ(SaveSetupFile(model, config, config, ""), SaveResult::Saved);
    ASSERT_EQ(SaveSetupFile(model, setupFile, config, ""), SaveResult::Saved);
    const std::vector<std::string> sections = {"BITSYNC_0_0", "BITSYNC_0_1", "BITSYNC_1_0",
                                               "BITSYNC_1_1", "IRIG_0",      "IRIG_1"};
    std::vector<std::string> withCommon = sections;
    withCommon.insert(withCommon.begin(), "CommonArea");
    EXPECT_EQ(inhouse::inifile::SectionNames(config), withCommon);
    EXPECT_EQ(inhouse::inifile::SectionNames(setupFile), sections);

    const std::vector<std::string> keys = {"BitDm",
                                           "InputImpedence",
                                           "InputSelect",
                                           "Bitrate",
                                           "PcmInputCode",
                                           "PcmOutputCode",
                                           "PcmTapeOutput",
                                           "LoopBw",
                                           "DisableOutputOnPllUnlock",
                                           "DisableOutputAnEsno5",
                                           "DisableOnTapeOutOn",
                                           "EnhancedAcqMode",
                                           "RrcFilterBeta",
                                           "BertPatternSelect",
                                           "BertForceError",
                                           "BertInvert",
                                           "BertEnable",
                                           "BertUserPatLengthMinus1",
                                           "CombinerEnabled",
                                           "RrcFilterBeta_0",
                                           "RrcFilterBeta_1",
                                           "RrcFilterBeta_2",
                                           "RrcFilterBeta_3",
                                           "PcmOutClockPhase",
                                           "TapeOutClockPhase",
                                           "ModInputSelectM1",
                                           "DiffSelectedM1",
                                           "IntPrnSrcM1",
                                           "PcmOutM1",
                                           "Rt70PcmSimLoopback"};
    EXPECT_EQ(inhouse::inifile::KeyNames(setupFile, "BITSYNC_1_0"), keys);
    // Lines end in CRLF; RrcFilterBeta_0 to _3 hold the default user pattern's bytes highest first
    // (254, 107, 40, 64), and IRIG formats and flags are written as text and YES or NO.
    const std::string text = rt61test::ReadFile(setupFile);
    EXPECT_NE(text.find("[BITSYNC_0_1]\r\nBitDm=0\r\n"), std::string::npos);
    EXPECT_NE(text.find("Bitrate=2000000\r\n"), std::string::npos);
    EXPECT_NE(text.find("RrcFilterBeta_0=254\r\nRrcFilterBeta_1=107\r\nRrcFilterBeta_2=40\r\nRrcFilterBeta_3=64\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("[IRIG_1]\r\nSourceFormat=IRIG B\r\nSourceExternal=NO\r\nFlywheelEnabled=YES\r\n"
                        "GeneratorFormat=IRIG B\r\n"),
              std::string::npos);
}

// The section header matches whatever its case and spaces around the equals sign are allowed;
// numbers out of range are brought in (LoopBw 12 to 7, BertPatternSelect -3 to 0, InputSelect 9 to
// 3), text that is not a whole number keeps the old value, and pattern bytes keep their low 8 bits
// (511 gives 255, 256 gives 0).
TEST_F(SetupFileTest, ValuesReadAreHeldWithinTheirRangesAndJunkIsIgnored) {
    // As written on a station: CRLF, odd spacing and case, a comment, missing keys.
    rt61test::WriteFile(setupFile,
                        "; saved by hand\r\n[bitsync_0_0]\r\nLoopBw=12\r\nBertPatternSelect = -3\r\n"
                        "Bitrate=1e6\r\nInputSelect=9\r\nPcmInputCode=x5\r\nRrcFilterBeta_0=511\r\n"
                        "RrcFilterBeta_1=256\r\nBertEnable=yes\r\nCombinerEnabled=YES\r\nBitDm=-7\r\n"
                        "BertUserPatLengthMinus1=99\r\n[IRIG_0]\r\nSourceFormat=irig a\r\nSourceExternal=YES\r\n");
    progrt61class model(lib);
    model.Channel(0, 0)->setup.PcmInputCode = 3;
    model.Card(0).irig.Setup.SourceFormat = 2;
    std::string name = "unchanged";
    ASSERT_TRUE(LoadSetupFile(model, setupFile, config, name));
    const devapi::Rt61BitsyncSetup& s = model.Channel(0, 0)->setup;
    EXPECT_EQ(s.LoopBw, 7);
    EXPECT_EQ(s.BertPatternSelect, 0);
    EXPECT_EQ(s.Bitrate, 1000000);  // "1e6" is not a whole decimal number: kept
    EXPECT_EQ(s.InputSelect, 3);
    // x5 is not a number, so the 3 set before the load stays.
    EXPECT_EQ(s.PcmInputCode, 3);
    EXPECT_EQ(s.BertUserPattern[0], 255);
    EXPECT_EQ(s.BertUserPattern[1], 0);
    EXPECT_EQ(s.BertUserPattern[2], 40);  // missing: kept
    EXPECT_EQ(s.BertEnable, 0);           // only "YES" is true
    EXPECT_EQ(s.CombinerEnabled, 1);
    EXPECT_EQ(s.BitDm, -7);  // taken unchanged
    EXPECT_EQ(s.BertUserPatLengthMinus1, 99);
    EXPECT_EQ(model.Channel(1, 1)->setup.Bitrate, 2000000);  // no section: defaults stay
    EXPECT_EQ(model.Card(0).irig.Setup.SourceFormat, 0);     // lower case is not a format text
    EXPECT_EQ(model.Card(0).irig.Setup.SourceExternal, 1);
    EXPECT_EQ(name, "unchanged");  // not the configuration file

    // A file that does not exist makes the load report failure.
    EXPECT_FALSE(LoadSetupFile(model, folder.File("MISSING.RT61"), config, name));
}

// Each save first keeps the file's previous content under the name plus .BAK, so the second save's
// backup equals the first save's output.
TEST_F(SetupFileTest, SavingTwiceKeepsThePreviousContentInTheBackup) {
    progrt61class model(lib);
    ASSERT_EQ(SaveSetupFile(model, setupFile, config, ""), SaveResult::Saved);
    const std::string first = rt61test::ReadFile(setupFile);
    model.Channel(0, 0)->setup.Bitrate = 777;
    ASSERT_EQ(SaveSetupFile(model, setupFile, config, ""), SaveResult::Saved);
    EXPECT_EQ(rt61test::ReadFile(setupFile + ".BAK"), first);
    EXPECT_NE(rt61test::ReadFile(setupFile).find("Bitrate=777\r\n"), std::string::npos);
}

// A file the process may not write gets Protected back, with neither its content nor any backup
// touched.
TEST_F(SetupFileTest, ReadOnlyFileIsLeftAsItWas) {
    rt61test::WriteFile(setupFile, "[KEEP]\r\nA=1\r\n");
    ASSERT_EQ(chmod(setupFile.c_str(), 0444), 0);
    progrt61class model(lib);
    EXPECT_EQ(SaveSetupFile(model, setupFile, config, ""), SaveResult::Protected);
    EXPECT_EQ(rt61test::ReadFile(setupFile), "[KEEP]\r\nA=1\r\n");
    EXPECT_FALSE(std::filesystem::exists(setupFile + ".BAK")) << "a refused save made a backup";
}

// LastSetupFile names a file that is gone, so the load still succeeds but the caller's name is not
// replaced.
TEST_F(SetupFileTest, ConfigurationRemembersOnlyASetupFileThatStillExists) {
    rt61test::WriteFile(config, "[CommonArea]\r\nLastSetupFile=" + folder.File("GONE.RT61") + "\r\n");
    progrt61class model(lib);
    std::string name = "before";
    ASSERT_TRUE(LoadSetupFile(model, config, config, name));
    EXPECT_EQ(name, "before");
}

// Card 0 reports no second channel, yet channel 1's setup is saved and read back like any other.
TEST_F(SetupFileTest, OneChannelCardStillKeepsBothChannelSections) {
    rt61test::FakeLibrary fake(lib);
    fake->secondPresent[0] = 0;
    progrt61class model(lib);
    ASSERT_TRUE(model.Card(0).oneChannel);
    model.Channel(0, 1)->setup.Bitrate = 4242;
    ASSERT_EQ(SaveSetupFile(model, setupFile, config, ""), SaveResult::Saved);
    model.Channel(0, 1)->setup.Bitrate = 1;
    std::string name;
    ASSERT_TRUE(LoadSetupFile(model, setupFile, config, name));
    EXPECT_EQ(model.Channel(0, 1)->setup.Bitrate, 4242);
}

// In simulate mode a save into the configuration leaves it exactly as it was, real card sections
// included, and makes no backup, while a save into a separate setup file still writes the two
// invented cards.
TEST_F(SetupFileTest, WithoutRealCardsTheConfigurationKeepsItsCardSections) {
    const std::string saved =
        "[CommonArea]\r\nLastSetupFile=\r\n[BITSYNC_3_1]\r\nBitrate=31\r\n[IRIG_3]\r\nSourceFormat=IRIG G\r\n";
    rt61test::WriteFile(config, saved);
    rt61test::FakeLibrary fake(lib);
    fake->cardCount = 0;  // simulate mode: two invented cards
    progrt61class model(lib);
    ASSERT_TRUE(model.Simulate());
    model.Channel(0, 0)->setup.Bitrate = 5;
    ASSERT_EQ(SaveSetupFile(model, config, config, ""), SaveResult::Saved);
    EXPECT_EQ(rt61test::ReadFile(config), saved);
    EXPECT_FALSE(std::filesystem::exists(config + ".BAK"));

    // A setup file the operator saves still holds what the console has.
    ASSERT_EQ(SaveSetupFile(model, setupFile, config, ""), SaveResult::Saved);
    EXPECT_NE(rt61test::ReadFile(setupFile).find("[BITSYNC_1_1]"), std::string::npos);
}

// A card missing this run keeps its setups, byte for byte, however many runs it misses.
TEST_F(SetupFileTest, ACardMissingForRunsKeepsItsSections) {
    {
        progrt61class model(lib);
        model.Channel(1, 0)->setup.Bitrate = 2345678;
        model.Card(1).irig.Setup.SourceFormat = 2;
        ASSERT_EQ(SaveSetupFile(model, config, config, ""), SaveResult::Saved);
    }
    const std::string twoCards = rt61test::ReadFile(config);
    // Cuts one section out of the text, from its header up to the next CRLF and header; for the
    // last section find gives npos and substr then takes the rest of the text.
    auto section = [](const std::string& text, const std::string& name) {
        const auto at = text.find("[" + name + "]");
        if (at == std::string::npos) return std::string();
        return text.substr(at, text.find("\r\n[", at) - at);
    };
    // The first model has already closed, so it saw the fake's default two cards; from here on the
    // fake reports one card.
    rt61test::FakeLibrary fake(lib);
    fake->cardCount = 1;
    for (int run = 0; run < 2; ++run) {
        progrt61class model(lib);
        ASSERT_EQ(model.CardCount(), 1);
        ASSERT_FALSE(model.Simulate());
        model.Channel(0, 0)->setup.Bitrate = 1000 + run;
        ASSERT_EQ(SaveSetupFile(model, config, config, ""), SaveResult::Saved);
        const std::string now = rt61test::ReadFile(config);
        // Card 1's sections must match the two-card save exactly on both later runs, while card
        // 0's section takes each run's new bit rate.
        for (const char* name : {"BITSYNC_1_0", "BITSYNC_1_1", "IRIG_1"}) {
            EXPECT_FALSE(section(twoCards, name).empty()) << name;
            EXPECT_EQ(section(now, name), section(twoCards, name)) << "run " << run << " " << name;
        }
        EXPECT_NE(now.find("[BITSYNC_0_0]\r\nBitDm="), std::string::npos);
        EXPECT_NE(now.find("Bitrate=" + std::to_string(1000 + run) + "\r\n"), std::string::npos);
    }
}
