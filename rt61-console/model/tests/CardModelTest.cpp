/*
 * Checks how the card model binds the card library, builds its card inventory and answers IRIG
 * calls, each test in a fresh start-up folder whose log and message boxes are read afterwards. A
 * failed bind must show exactly one fatal box and leave no cards; the inventory tests vary what
 * the fake library reports and compare the card count, simulate mode, one-channel marks and log
 * lines.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Rt61TestSupport.h"
#include "rt61/progrt61class.h"

namespace {

// The log line holding `text`, or "" when there is none.
std::string LineWith(const rt61test::StartupFolder& f, const std::string& text) {
    for (const std::string& line : f.LogLines())
        if (line.find(text) != std::string::npos) return line;
    return "";
}
// Counts the log lines containing text, for messages that may be logged more than once.
int CountLinesWith(const rt61test::StartupFolder& f, const std::string& text) {
    const auto lines = f.LogLines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

}  // namespace

// The model lives in its own block so the boxes and log are checked after its destructor has run;
// the error text carries the library's full path.
TEST(CardModelBinding, MissingLibraryGivesOneFatalBoxAndNoCards) {
    rt61test::StartupFolder f;
    const std::string path = f.File("RT61DLL.so");
    {
        progrt61class model(path);
        EXPECT_FALSE(model.Loaded());
        EXPECT_EQ(model.CardCount(), 0);
        EXPECT_FALSE(model.Simulate());
        EXPECT_EQ(model.Channel(0, 0), nullptr);
        int32_t status = 0;
        EXPECT_FALSE(model.GetIrigStatus(0, status));
    }
    const std::string error = "The DLL " + path + " Does NOT exist.  Ensure It exists!!";
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text, "RT61 DLL FAILED TO LOAD " + error);
    EXPECT_EQ(f.boxes[0].caption, "FATAL ERROR");
    EXPECT_EQ(LineWith(f, error).substr(0, 8), "000255  ");
    // Once from the inventory, once from the IRIG call above.
    EXPECT_EQ(CountLinesWith(f, "RT61 DLL not loaded"), 2);
}

// The fake built without its IRIG time export leaves the model unbound: the error names the
// missing function and the table is emptied.
TEST(CardModelBinding, LibraryWithoutARequiredExportIsUnloaded) {
    rt61test::StartupFolder f;
    const std::string path = f.InstallFake(/*withoutNowtime=*/true);
    progrt61class model(path);
    EXPECT_FALSE(model.Loaded());
    EXPECT_EQ(model.ErrorText(), "Function Rt61ApiGetIrigNowtime for the DLL " + path + " didn't load");
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text, "RT61 DLL FAILED TO LOAD " + model.ErrorText());
    EXPECT_EQ(model.Api().Open, nullptr);  // table emptied
}

// Only the start of the error is fixed; the system's own reason follows it and must not be empty.
TEST(CardModelBinding, FileThatIsNotALibraryReportsTheSystemText) {
    rt61test::StartupFolder f;
    const std::string path = f.File("RT61DLL.so");
    rt61test::WriteFile(path, "not a library");
    progrt61class model(path);
    EXPECT_FALSE(model.Loaded());
    const std::string prefix = "The DLL " + path + " didn't load. ";
    EXPECT_EQ(model.ErrorText().substr(0, prefix.size()), prefix);
    EXPECT_GT(model.ErrorText().size(), prefix.size());
}

// Six reported cards are capped at four; no card, or a first card without a bitsync, falls back to
// simulate mode with two cards; a missing second channel on card 1 marks it one-channel but still
// counts it.
TEST(CardModelInventory, CountsCardsOrFallsBackToSimulateMode) {
    struct Case {
        const char* name;
        int reported;
        int32_t firstOfCard0;
        int32_t secondOfCard1;
        int count;
        bool simulate;
        bool card1OneChannel;
        const char* logged;
    } cases[] = {
        {"six cards", 6, 1, 1, 4, false, false, " Can only handle the first 4 cards."},
        {"no card", 0, 1, 1, 2, true, false, "No cards found.  Setting to SIMULATE mode with Bitsyncs"},
        {"first without bitsync", 2, 0, 1, 2, true, false,
         "progrt61class::OpenApi()] The first card has no Rt61 Bitsync attached.  Setting to 0 cards"},
        {"one-channel card 1", 2, 1, 0, 2, false, true, "Found 2 in the machine."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rt61test::StartupFolder f;
        const std::string path = f.InstallFake();
        rt61test::FakeLibrary fake(path);
        fake->cardCount = c.reported;
        fake->firstPresent[0] = c.firstOfCard0;
        fake->secondPresent[1] = c.secondOfCard1;
        {
            progrt61class model(path);
            EXPECT_EQ(model.CardCount(), c.count);
            EXPECT_EQ(model.Simulate(), c.simulate);
            // Card 1 is valid to ask in every case because each case ends with at least two cards.
            EXPECT_EQ(model.Card(1).oneChannel, c.card1OneChannel);
            EXPECT_FALSE(model.Card(0).oneChannel);
            for (int card = 0; card < c.count; ++card) {
                ASSERT_NE(model.Channel(card, 0), nullptr);
                ASSERT_NE(model.Channel(card, 1), nullptr);  // also on a one-channel card
            }
            EXPECT_EQ(model.Channel(c.count, 0), nullptr);
        }
        EXPECT_NE(LineWith(f, "Found " + std::to_string(c.reported) + " in the machine."), "");
        EXPECT_NE(LineWith(f, c.logged), "");
        // Once the model is gone the library has been closed exactly once, and none of these cases
        // shows a box.
        EXPECT_EQ(fake->closeCalls, 1);
        EXPECT_TRUE(f.boxes.empty());
    }
}

// With no cards reported the model answers IRIG calls itself: status 1 whatever the fake holds,
// the time from the local clock, and a setup load that never reaches the library.
TEST(CardModelIrig, SimulateModeAnswersWithoutTheLibrary) {
    rt61test::StartupFolder f;
    const std::string path = f.InstallFake();
    rt61test::FakeLibrary fake(path);
    fake->cardCount = 0;
    fake->irigStatus = 4;
    progrt61class model(path);
    int32_t status = 0;
    double t = -1;
    EXPECT_TRUE(model.GetIrigStatus(0, status));
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(model.GetIrigNowtime(0, t));
    EXPECT_GE(t, 86400.0);  // the local clock, day 1 or later
    EXPECT_TRUE(model.LoadIrigSetup(0, model.Card(0).irig.Setup));
    EXPECT_EQ(fake->irigLoads, 0);
}

// With real cards the status and time come straight from the fake, and the setup sent carries the
// edited fields.
TEST(CardModelIrig, CardsInUseUseTheLibrary) {
    rt61test::StartupFolder f;
    const std::string path = f.InstallFake();
    rt61test::FakeLibrary fake(path);
    fake->irigStatus = 3;
    progrt61class model(path);
    int32_t status = 0;
    double t = 0;
    EXPECT_TRUE(model.GetIrigStatus(1, status));
    EXPECT_EQ(status, 3);
    EXPECT_TRUE(model.GetIrigNowtime(1, t));
    EXPECT_DOUBLE_EQ(t, 86400.5);
    devapi::IrigSetup& irig = model.Card(1).irig.Setup;
    irig.SourceFormat = 2;
    irig.SourceExternal = 1;
    EXPECT_TRUE(model.LoadIrigSetup(1, irig));
    EXPECT_EQ(fake->lastIrig.SourceFormat, 2);
    EXPECT_EQ(fake->lastIrig.SourceExternal, 1);
    EXPECT_EQ(fake->lastIrig.FlywheelEnabled, 1);  // the card record's initial value
}
