// The reader, value forms, clock and lock-drop schedule both simulators are built on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/SimClock.h"
#include "sim/SimIni.h"
#include "sim/SimLink.h"
#include "sim/SimSettings.h"

using namespace simcommon;

// Most lines end in CR LF, while the lines from "[ simulator ]" on end in LF, so both endings are
// read from one file.
TEST(SimIni, ReadsByTheConsolesRules) {
    // "cards=6" follows "Cards = 4" in the same section, and "[ simulator ]" repeats that section
    // with blanks and different case. These lines check that the first key and the first copy of
    // the section win.
    const SimIni ini = SimIni::FromText("orphan=1\r\n"
                                        "[Simulator]\r\n"
                                        "  Cards = 4 \r\n"
                                        "; Cards=5\r\n"
                                        "cards=6\r\n"
                                        "Name=\"quoted value\"\r\n"
                                        "Half=\"open\r\n"
                                        "Empty=\r\n"
                                        "[ simulator ]\n"
                                        "Seed=1\n"
                                        "[Card1]\n"
                                        "Bitsyncs=0\n");
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    };
    // nullopt means the key was not found, which differs from Empty, whose value is present and
    // empty.
    const std::vector<Case> cases = {
        {"Simulator", "Cards", "4"},            // the first key wins, comments do not count
        {"SIMULATOR", "cArDs", "4"},            // names in any case
        {"Simulator", "Name", "quoted value"},  // one pair of outer quotes goes
        {"Simulator", "Half", "\"open"},        // an unpaired quote stays
        {"Simulator", "Empty", ""},
        {"Simulator", "Seed", std::nullopt},    // only the first copy of a section is read
        {"Simulator", "orphan", std::nullopt},  // keys before any section are unreachable
        {"Card1", "Bitsyncs", "0"},
        {"Card2", "Bitsyncs", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ini.Value(c.section, c.key), c.value) << c.section << "/" << c.key;
    // A missing file gives an ini that finds nothing, not an error.
    EXPECT_FALSE(SimIni::FromFile("/nonexistent/folder/SIM.INI").Value("Simulator", "Cards"));
}

// The library's line-end table: CR LF, LF and a lone CR each end a line, so a file saved
// by any editor reads as the consoles read it.
TEST(SimIni, LinesEndAsTheLibrarySettingsFilesEnd) {
    struct Case {
        const char* what;
        const char* text;
        // Cards is read from two sections, so a wrong line split would show up in the second one.
        std::vector<std::pair<const char*, std::optional<std::string>>> cards;  // section, Cards
    };
    // In "a CR inside the value ends it", "3" becomes a line of its own with no '=', so Cards
    // keeps "2".
    const std::vector<Case> cases = {
        {"CR LF", "[Simulator]\r\nCards=2\r\n[Card1]\r\nCards=3\r\n", {{"Simulator", "2"}, {"Card1", "3"}}},
        {"LF", "[Simulator]\nCards=2\n[Card1]\nCards=3\n", {{"Simulator", "2"}, {"Card1", "3"}}},
        {"CR only", "[Simulator]\rCards=2\r[Card1]\rCards=3\r", {{"Simulator", "2"}, {"Card1", "3"}}},
        {"mixed, no end on the last line",
         "[Simulator]\r\nCards=2\rSeed=1\n[Card1]\rCards=3",
         {{"Simulator", "2"}, {"Card1", "3"}}},
        {"a lone CR ends the last line", "[Simulator]\r\nCards=2\r", {{"Simulator", "2"}}},
        {"LF CR is two ends, not one", "[Simulator]\n\rCards=2\n\r", {{"Simulator", "2"}}},
        {"a CR inside the value ends it", "[Simulator]\rCards=2\r3\r", {{"Simulator", "2"}}},
        {"a CR ends a comment too", "[Simulator]\r; note\rCards=2\r", {{"Simulator", "2"}}},
    };
    for (const Case& c : cases) {
        const SimIni ini = SimIni::FromText(c.text);
        for (const auto& [section, cards] : c.cards) EXPECT_EQ(ini.Value(section, "Cards"), cards) << c.what;
    }
    // Only space, tab and vertical tab are blanks of a value, as for the library.
    EXPECT_EQ(SimIni::FromText("[S]\rk=\v\t x\f \t\r").Value("S", "k"), "x\f");
}

TEST(SimSettings, ValueForms) {
    // Each text is paired with the expected result, and nullopt marks a rejection.
    // "9223372036854775808" is INT64_MAX + 1, which only a minus sign allows.
    const std::vector<std::pair<const char*, std::optional<int64_t>>> integers = {
        {"12", 12},
        {" 12 ", 12},
        {"-5", -5},
        {"+7", 7},
        {"0x1F", 31},
        {"0XfF", 255},
        {"-0x10", -16},
        {"010", 10},  // decimal, not octal
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1e3", std::nullopt},
        {"0x", std::nullopt},
        {"12abc", std::nullopt},
        {"--5", std::nullopt},
        {"- 5", std::nullopt},
        {"", std::nullopt},
        {"junk", std::nullopt},
    };
    // Quotes in the message show leading and trailing blanks.
    for (const auto& [text, value] : integers) EXPECT_EQ(ParseInteger(text), value) << "'" << text << "'";

    EXPECT_EQ(ParseReal("1.5"), 1.5);
    EXPECT_EQ(ParseReal("-2e-3"), -2e-3);
    EXPECT_TRUE(std::isnan(ParseReal("nan").value()));
    EXPECT_TRUE(std::isinf(ParseReal("inf").value()));
    // The trailing unit keeps strtod from reaching the end of the text.
    EXPECT_FALSE(ParseReal("1.5V"));
    EXPECT_FALSE(ParseReal(""));

    for (const char* yes : {"YES", "yes", "True", "ON", "1"}) EXPECT_EQ(ParseFlag(yes), true) << yes;
    for (const char* no : {"NO", "false", "Off", "0"}) EXPECT_EQ(ParseFlag(no), false) << no;
    for (const char* neither : {"", "2", "maybe"}) EXPECT_EQ(ParseFlag(neither), std::nullopt) << neither;

    // Mixed separators and an empty run between two commas give no empty item.
    EXPECT_EQ(SplitList(" a, b;c\td ,, "), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Names are written in mixed case and then looked up in a different case.
    const CallSet some("Rt63ApiGetBIT, rt63apiclose");
    EXPECT_TRUE(some.Contains("RT63APIGETBIT"));
    EXPECT_TRUE(some.Contains("Rt63ApiClose"));
    EXPECT_FALSE(some.Contains("Rt63ApiOpen"));
    // A default set contains no call at all.
    EXPECT_FALSE(CallSet().Contains("Rt63ApiOpen"));
    EXPECT_TRUE(CallSet("*").Contains("Rt63ApiOpen"));
    EXPECT_TRUE(CallSet("all").Contains("Rt63ApiOpen"));
}

TEST(SimSettings, ReaderTriesItsSectionsInTurn) {
    // Card2 overrides AcquireMs in hex and has an EsNoDb that does not parse, while Flag is set
    // only in Simulator.
    const SimIni ini = SimIni::FromText("[Simulator]\nAcquireMs=500\nEsNoDb=18\nFlag=YES\n"
                                        "[Card2]\nAcquireMs=0x40\nEsNoDb=junk\n");
    // Card2 is tried first, and Simulator is the fallback.
    const SettingsReader card(ini, {"Card2", "Simulator"});
    // Card2's 0x40 is 64, and it hides Simulator's 500.
    EXPECT_EQ(card.Integer("AcquireMs"), 64);
    EXPECT_EQ(card.Real("EsNoDb"), std::nullopt) << "a card's bad value does not fall through";
    // Card2 has no Flag, so the lookup falls through to Simulator.
    EXPECT_EQ(card.Flag("Flag"), true);
    EXPECT_EQ(card.Text("Missing"), std::nullopt);
    EXPECT_FALSE(card.Calls("Missing").has_value());
    EXPECT_EQ(SettingsReader(ini, {"Simulator"}).Integer("AcquireMs"), 500);
}

TEST(SimLink, LockDropSchedule) {
    struct Case {
        const char* what;
        LockDrop drop;
        double at;
        bool active;
        double from, to, overlap;
    };
    const LockDrop once{1000, 500, 0};
    const LockDrop repeating{1000, 200, 1000};  // 1000-1200, 2000-2200, ...
    // Worked cases: [1200,1400) lies wholly inside 1000-1500, so 200. [0,1001000) holds drops
    // starting at 1000, 2000, up to 1000000, which is 1000 drops of 200 each, so 2e5. A 1500 ms
    // drop every 1000 ms overlaps the next one, so every instant is dropped.
    const std::vector<Case> cases = {
        {"none", LockDrop{1000, 0, 0}, 1000, false, 0, 1e6, 0},
        {"once, before", once, 999, false, 0, 1000, 0},
        {"once, first instant", once, 1000, true, 0, 1200, 200},
        {"once, last instant", once, 1499.9, true, 1200, 1400, 200},
        {"once, over", once, 1500, false, 900, 1e6, 500},
        {"repeating, in the second", repeating, 2100, true, 1100, 2100, 200},
        {"repeating, between", repeating, 2500, false, 1500, 5100, 700},  // 2000-2200, 3000-3200, 4000-4200, 5000-5100
        {"repeating, a long stretch", repeating, 1e9, true, 0, 1000 + 1e6, 2e5},
        {"longer than its period: down for good", LockDrop{0, 1500, 1000}, 123456, true, 0, 5000, 5000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.drop.Active(c.at), c.active) << c.what;
        EXPECT_NEAR(c.drop.Overlap(c.from, c.to), c.overlap, 1e-6) << c.what;
    }
    // A span whose end lies before its start counts as nothing, not as a negative amount.
    EXPECT_EQ(once.Overlap(1300, 1200), 0.0) << "an empty span";
}

TEST(SimLink, ErrorRateFallsWithSignalToNoise) {
    // The curve is checked at three points: the faded level, 9.6 dB near 1e-5, and 20 dB far
    // below.
    EXPECT_NEAR(BitErrorRate(kFadedSignalToNoiseDb), 0.067, 0.002);
    EXPECT_NEAR(BitErrorRate(9.6), 1e-5, 0.2e-5);
    EXPECT_LT(BitErrorRate(20.0), 1e-40);
}

TEST(SimClock, SteppedTimeMovesOnlyByItsStepAndNeverBack) {
    SimClock clock;
    // A 50 ms step means time moves only on Tick.
    clock.Configure(50);
    const double t0 = clock.NowMs();
    const double year0 = clock.SecondsOfYear();
    EXPECT_EQ(clock.NowMs(), t0) << "no tick, no time";
    for (int i = 0; i < 4; ++i) clock.Tick();
    // Four ticks of 50 ms give 200 ms.
    EXPECT_NEAR(clock.NowMs() - t0, 200.0, 1e-6);
    EXPECT_EQ(clock.ElapsedMs(), 200.0);
    // Seconds of the year move with the stepped clock: 200 ms is 0.2 s.
    EXPECT_NEAR(clock.SecondsOfYear() - year0, 0.2, 1e-6);

    clock.Configure(0);  // real time from here, continuing
    const double real = clock.NowMs();
    // Real time carries on from the stepped time and is never below it.
    EXPECT_GE(real, t0 + 200.0);
    clock.Configure(100);
    EXPECT_GE(clock.NowMs(), real);
    // Configuring again sets the elapsed count back to zero.
    EXPECT_EQ(clock.ElapsedMs(), 0.0);
    const double t1 = clock.NowMs();
    clock.Tick();
    // One tick of the new 100 ms step.
    EXPECT_NEAR(clock.NowMs() - t1, 100.0, 1e-6);
    EXPECT_GE(clock.SecondsOfYear(), 86400.0);
}
