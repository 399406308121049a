// The substitute RT61DLL loaded with dlopen from a start-up folder, as a console loads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "SimLibrary.h"
#include "sim/SimExports.h"

using namespace devapi;

namespace {

// Simulated time moves 50 ms per call, so lock and counts never depend on the machine's speed.
const std::string kStepped = "[Simulator]\r\nClockStepMs=50\r\nLockDelayMs=250\r\nSeed=7\r\n";

// Reads the block for both channels and returns the entry of the channel asked for; with kStepped
// each read moves simulated time 50 ms like any other call.
Rt61SignalQuality Quality(SimLibrary& lib, int32_t card, int32_t channel) {
    Rt61SignalQualityBlock block{};
    // Bitsync calls return non-zero when they work, while the IRIG calls return 0 when they work.
    EXPECT_NE(lib.readQuality(card, channel, &block), 0);
    return block.Channel[channel];
}

// Number of signal-quality reads until the loop reports lock; -1 when it never does.
int ReadsUntilLocked(SimLibrary& lib, int32_t card, int32_t channel, int maxReads) {
    // Counting starts at 1, so a lock seen on the first read returns 1 and -1 stays free for
    // never.
    for (int i = 1; i <= maxReads; ++i)
        if (Quality(lib, card, channel).PllLocked) return i;
    return -1;
}

Rt61BertStatus Bert(SimLibrary& lib, int32_t card, int32_t channel) {
    Rt61BertStatus status{};
    EXPECT_NE(lib.readBert(card, channel, &status), 0);
    return status;
}

Rt61DetectorStatus Detector(SimLibrary& lib, int32_t card, int32_t channel) {
    Rt61DetectorStatus status{};
    EXPECT_NE(lib.readDetector(card, channel, &status), 0);
    return status;
}

// A test name from a case's description.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& test) {
    // Test names allow only letters, digits and underscores, so "internal PRN" becomes
    // "internal_PRN".
    std::string name = test.param.what;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

}  // namespace

// Each build exports exactly its entry points (nothing of its internals or of the standard
// library's template code leaks out) and binds them when loaded; only the named ones say
// they simulate, and a variant otherwise simulates the same cards.
TEST(Rt61SimExports, EachBuildExportsExactlyItsEntryPoints) {
    struct Case {
        SimLibrary::Build build;
        std::set<std::string> exports;
    };
    // The variant without the IRIG time entry point drops it from the expected set, and the
    // unnamed build has no simulator-name export.
    const Case cases[] = {
        {SimLibrary::Build::Normal, simtest::EntryPoints(kRt61ExportNames, {}, {kRt61ApiSimulatorName})},
        {SimLibrary::Build::WithoutIrigNowtime,
         simtest::EntryPoints(kRt61ExportNames, {kRt61ApiGetIrigNowtime}, {kRt61ApiSimulatorName})},
        {SimLibrary::Build::Unnamed, simtest::EntryPoints(kRt61ExportNames, {}, {})},
    };
    for (const Case& c : cases) {
        SimLibrary lib("", c.build);
        ASSERT_TRUE(lib.Loaded()) << lib.Error();
        // The file's symbol table and the per-name lookups below must both agree with the expected
        // set.
        EXPECT_TRUE(simtest::ExportsExactly(lib.Path(), c.exports));
        for (const char* name : kRt61ExportNames)
            EXPECT_EQ(lib.Symbol(name) != nullptr, c.exports.count(name) == 1) << name;
        auto simulatorName = reinterpret_cast<Rt61ApiSimulatorNameFn>(lib.Symbol(kRt61ApiSimulatorName));
        // ASSERT stops the case before a missing name function could be called.
        ASSERT_EQ(simulatorName != nullptr, c.exports.count(kRt61ApiSimulatorName) == 1) << lib.Path();
        if (simulatorName) {
            EXPECT_STREQ(simulatorName(), "RT61 card simulator");
        }
        // Every variant reports the default two cards when no INI is given.
        EXPECT_EQ(lib.Open(), 2);
    }
}

struct InventoryCase {
    const char* ini;
    int32_t count;
    std::vector<int32_t> first;  // reported for cards 0.. (the rest must be 0)
    std::vector<int32_t> second;
};

class Rt61SimInventory : public ::testing::TestWithParam<InventoryCase> {};

TEST_P(Rt61SimInventory, OpenReportsCardsFromTheIni) {
    const InventoryCase& c = GetParam();
    SimLibrary lib(c.ini);
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    int32_t first[kRt61MaxReportedCards];
    int32_t second[kRt61MaxReportedCards];
    // Entries start at -7, so any the open call leaves unwritten fail the comparison.
    std::fill(first, first + kRt61MaxReportedCards, -7);
    std::fill(second, second + kRt61MaxReportedCards, -7);
    EXPECT_EQ(lib.Open(first, second), c.count);
    for (int i = 0; i < kRt61MaxReportedCards; ++i) {
        const size_t k = static_cast<size_t>(i);
        // Past the listed cards every entry must read 0, up to the full table.
        EXPECT_EQ(first[i], k < c.first.size() ? c.first[k] : 0) << "card " << i;
        EXPECT_EQ(second[i], k < c.second.size() ? c.second[k] : 0) << "card " << i;
    }
}

// Cards=12 clamps to eight, Cards=junk keeps the default two, and a key in one card's section
// changes only that card. CRLF line ends parse like LF, and SecondPresent=2 is passed through
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rt61SimInventory,
    ::testing::Values(InventoryCase{"", 2, {1, 1}, {1, 1}},                    // no INI: two cards
                      InventoryCase{"[Other]\nCards=5\n", 2, {1, 1}, {1, 1}},  // key in another section
                      InventoryCase{"[simulator]\n  cards = 0\n", 0, {}, {}},  // names match in any case
                      InventoryCase{"[Simulator]\nCards=6\n", 6, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}},
                      InventoryCase{"[Simulator]\nCards=12\n", 8, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}},
                      InventoryCase{"[Simulator]\nCards=junk\n", 2, {1, 1}, {1, 1}},
                      InventoryCase{"[Simulator]\nCards=2\n[Card0]\nFirstPresent=0\n", 2, {0, 1}, {1, 1}},
                      InventoryCase{"[Simulator]\nCards=2\n[Card1]\nSecondPresent=0\n", 2, {1, 1}, {1, 0}},
                      InventoryCase{"[Simulator]\r\nCards=1\r\n[Card0]\r\nSecondPresent=2\r\n", 1, {1}, {2}}));

// The bitsync and IRIG calls use opposite return conventions, so each check below flips between EQ
// and NE for the same outcome.
TEST(Rt61SimCalls, FailBeforeOpenAndAfterCloseAndWorkAgainAfterReopen) {
    SimLibrary lib(kStepped);
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    Rt61Gpio gpio{};
    int32_t status = 0;
    // Before the first open every call fails.
    EXPECT_EQ(lib.readGpio(0, &gpio), 0);
    EXPECT_NE(lib.irigStatus(0, &status), 0);
    EXPECT_EQ(lib.Open(), 2);
    EXPECT_NE(lib.readGpio(0, &gpio), 0);
    EXPECT_EQ(lib.irigStatus(0, &status), 0);
    // Close returns 0 when it works; after it, calls fail until the next open.
    EXPECT_EQ(lib.close(), 0);
    EXPECT_EQ(lib.readGpio(0, &gpio), 0);
    EXPECT_EQ(lib.Open(), 2);
    EXPECT_NE(lib.readGpio(0, &gpio), 0);
}

TEST(Rt61SimCalls, NullBuffersAndMissingCardsOrChannelsFailWithoutCrashing) {
    SimLibrary lib(kStepped + "Cards=2\r\n[Card1]\r\nSecondPresent=0\r\n");
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    // Open still works with every pointer null; it only has nowhere to report the cards.
    EXPECT_EQ(lib.open(nullptr, nullptr, nullptr, nullptr), 0);
    const Rt61BitsyncSetup setup = ValidSetup(3);
    const Rt61Gpio gpio{};
    const IrigSetup irig{};

    // Null output buffers make every call fail: IRIG calls with non-zero, bitsync calls with 0.
    EXPECT_NE(lib.irigStatus(0, nullptr), 0);
    EXPECT_NE(lib.irigNowtime(0, nullptr), 0);
    EXPECT_NE(lib.loadIrig(0, nullptr), 0);
    EXPECT_EQ(lib.readQuality(0, 0, nullptr), 0);
    EXPECT_EQ(lib.readVolts(0, 0, nullptr), 0);
    EXPECT_EQ(lib.readSetupInForce(0, 0, nullptr), 0);
    EXPECT_EQ(lib.readBert(0, 0, nullptr), 0);
    EXPECT_EQ(lib.readDetector(0, 0, nullptr), 0);
    EXPECT_EQ(lib.readGpio(0, nullptr), 0);
    EXPECT_EQ(lib.setGpio(0, nullptr), 0);
    EXPECT_EQ(lib.setSetup(0, 0, nullptr), 0);

    // With two cards, index 2 is the first missing one, 8 and 1000 lie past any reportable card,
    // and -1 lies below the table.
    for (int32_t card : {-1, 2, 8, 1000}) {
        double t = 0;
        int32_t st = 0;
        Rt61DetectorStatus det{};
        EXPECT_NE(lib.irigNowtime(card, &t), 0) << card;
        EXPECT_NE(lib.irigStatus(card, &st), 0) << card;
        EXPECT_NE(lib.loadIrig(card, &irig), 0) << card;
        EXPECT_EQ(lib.readDetector(card, 0, &det), 0) << card;
        EXPECT_EQ(lib.setGpio(card, &gpio), 0) << card;
    }
    for (int32_t channel : {-1, 2, 3}) EXPECT_EQ(lib.setSetup(0, channel, &setup), 0) << channel;
    EXPECT_EQ(lib.setSetup(1, 1, &setup), 0);  // card 1 has one channel
    // Channel 0 of the same card still takes the setup.
    EXPECT_NE(lib.setSetup(1, 0, &setup), 0);
}

TEST(Rt61SimCalls, FirstCardWithoutBitsyncRefusesBitsyncCallsButKeepsIrig) {
    SimLibrary lib(kStepped + "[Card0]\r\nFirstPresent=0\r\n");
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.Open(), 2);
    const Rt61BitsyncSetup setup = ValidSetup(3);
    // FirstPresent=0 refuses both bitsync channels of card 0, while its IRIG time (0 meaning it
    // worked) and card 1 are unaffected.
    EXPECT_EQ(lib.setSetup(0, 0, &setup), 0);
    EXPECT_EQ(lib.setSetup(0, 1, &setup), 0);
    double t = 0;
    EXPECT_EQ(lib.irigNowtime(0, &t), 0);
    EXPECT_NE(lib.setSetup(1, 0, &setup), 0);
}

TEST(Rt61SimSetup, RejectsWhatTheCardCannotTakeAndKeepsTheSetupInForce) {
    SimLibrary lib(kStepped);
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.Open(), 2);
    Rt61BitsyncSetup good = ValidSetup(3);
    good.PcmInputCode = 64;  // biphase-L as sent
    good.PcmTapeOutput = 63;
    // 22.5 Mb/s is the highest rate a biphase input takes, so the accepted setup sits right on the
    // boundary.
    good.Bitrate = 22'500'000;
    ASSERT_NE(lib.setSetup(0, 1, &good), 0);

    struct Bad {
        const char* what;
        void (*change)(Rt61BitsyncSetup&);
    };
    // Each case breaks one field of the accepted setup. The 45 Mb/s case also switches to input
    // code 0, so the higher cap applies and only the rate is wrong.
    const Bad bad[] = {
        {"rate below 10", [](Rt61BitsyncSetup& s) { s.Bitrate = 9; }},
        {"biphase above 22.5 Mb/s", [](Rt61BitsyncSetup& s) { s.Bitrate = 22'500'001; }},
        {"rate above 45 Mb/s",
         [](Rt61BitsyncSetup& s) {
             s.PcmInputCode = 0;
             s.Bitrate = 45'000'001;
         }},
        {"input code index not translated", [](Rt61BitsyncSetup& s) { s.PcmInputCode = 15; }},
        {"tape code translated like the others", [](Rt61BitsyncSetup& s) { s.PcmTapeOutput = 64 + 11; }},
        {"output code beyond the table", [](Rt61BitsyncSetup& s) { s.PcmOutputCode = 76; }},
        {"input select", [](Rt61BitsyncSetup& s) { s.InputSelect = 4; }},
        {"loop bandwidth", [](Rt61BitsyncSetup& s) { s.LoopBw = 8; }},
        {"pattern", [](Rt61BitsyncSetup& s) { s.BertPatternSelect = 20; }},
        {"user pattern length", [](Rt61BitsyncSetup& s) { s.BertUserPatLengthMinus1 = 32; }},
        {"clock phase", [](Rt61BitsyncSetup& s) { s.PcmOutClockPhase = -1; }},
    };
    for (const Bad& b : bad) {
        Rt61BitsyncSetup s = good;
        b.change(s);
        // Every refusal must leave the setup in force unchanged.
        EXPECT_EQ(lib.setSetup(0, 1, &s), 0) << b.what;
    }
    Rt61SetupInForce inForce{};
    ASSERT_NE(lib.readSetupInForce(0, 1, &inForce), 0);
    // A byte-for-byte match with the last accepted setup shows that none of the refused ones got
    // through.
    EXPECT_EQ(std::memcmp(inForce.Bytes, &good, sizeof good), 0);
}

struct LockCase {
    const char* what;
    int32_t inputSelect;
    bool pcmSimLoopback;   // in the setup record
    bool gpioLoopback;     // in the GPIO record sent after it
    const char* cardKeys;  // extra [Card0] keys
    bool locks;
};

class Rt61SimLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(Rt61SimLock, LoopLocksAMomentAfterASetupOnlyWithASignal) {
    const LockCase& c = GetParam();
    SimLibrary lib(kStepped + "[Card0]\r\n" + c.cardKeys + "\r\n");
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.Open(), 2);
    // Before any setup the channel has no source, so it cannot lock.
    EXPECT_EQ(Quality(lib, 0, 0).PllLocked, 0) << "locked before any setup";

    Rt61BitsyncSetup setup = ValidSetup(c.inputSelect);
    setup.Rt70PcmSimLoopback = c.pcmSimLoopback;
    ASSERT_NE(lib.setSetup(0, 0, &setup), 0);
    Rt61Gpio gpio{};
    gpio.LoopbackBits = c.gpioLoopback ? 1 : 0;
    ASSERT_NE(lib.setGpio(0, &gpio), 0);

    // The first read comes at 150 ms, inside the 250 ms lock delay. That holds whether acquisition
    // began with the setup at 50 ms or with the GPIO loopback at 100 ms.
    const Rt61SignalQuality first = Quality(lib, 0, 0);
    EXPECT_EQ(first.PllLocked, 0) << "locks at once";
    // A source shows at once, before lock, and only in the cases that lock.
    EXPECT_EQ(first.SignalAboveThreshold, c.locks ? 1 : 0);
    const int reads = ReadsUntilLocked(lib, 0, 0, 200);  // 10 s simulated
    if (c.locks) {
        EXPECT_GT(reads, 0);
        const Rt61SignalQuality q = Quality(lib, 0, 0);
        EXPECT_EQ(q.QualityAboveThreshold, 1);
        EXPECT_EQ(q.PatternSync, 0) << "test not enabled";
        EXPECT_GT(Detector(lib, 0, 0).EbNo, 10.0);
    } else {
        EXPECT_EQ(reads, -1);
        // Without a source the detector's mean Eb/No is 0.5 dB, so readings stay well below 3.
        EXPECT_LT(Detector(lib, 0, 0).EbNo, 3.0);
    }
    EXPECT_EQ(Quality(lib, 0, 1).PllLocked, 0) << "the other channel was never set up";
}

// Input 1 locks only with ExternalSignal0=YES, and the loopback flags only count on input 0.
INSTANTIATE_TEST_SUITE_P(Cases, Rt61SimLock,
                         ::testing::Values(LockCase{"internal PRN", 3, false, false, "", true},
                                           LockCase{"PCM simulator loopback", 0, true, true, "", true},
                                           LockCase{"loopback bit from the GPIO record", 0, false, true, "", true},
                                           LockCase{"SE input 1 with no signal", 0, false, false, "", false},
                                           LockCase{"differential input with no signal", 2, false, false, "", false},
                                           LockCase{"loopback ignored on another input", 1, true, true, "", false},
                                           LockCase{"SE input 2 with a signal", 1, false, false, "ExternalSignal0=YES",
                                                    true}),
                         CaseName<LockCase>);

TEST(Rt61SimBert, BitsGrowWithTheRateAndForcedErrorsMakeErrors) {
    // ForcedErrorRate belongs to [Simulator], so it joins the section kStepped opens.
    SimLibrary lib(kStepped + "ForcedErrorRate=0.0001\r\n");
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.Open(), 2);
    for (int32_t channel : {0, 1}) {
        Rt61BitsyncSetup setup = ValidSetup(3);
        setup.Bitrate = channel == 0 ? 1'000'000 : 4'000'000;
        setup.BertEnable = 1;
        // Only channel 1 forces errors, and it runs four times as fast, so one run compares both
        // rate and errors.
        setup.BertForceError = channel == 1;
        ASSERT_NE(lib.setSetup(0, channel, &setup), 0);
    }
    // Channel 0's setup at 50 ms locks at 300 ms, on the fourth read.
    ASSERT_GT(ReadsUntilLocked(lib, 0, 0, 20), 0);
    EXPECT_EQ(Quality(lib, 0, 0).PatternSync, 1);

    const Rt61BertStatus a0 = Bert(lib, 0, 0);
    const Rt61BertStatus a1 = Bert(lib, 0, 1);
    for (int i = 0; i < 40; ++i)  // 2 s more
        Quality(lib, 0, 0);
    // Channel 0 is read at 400 ms and again at 2500 ms, a span of 2.1 s. Channel 1's reads each
    // come 50 ms later, so its span is also 2.1 s.
    const Rt61BertStatus b0 = Bert(lib, 0, 0);
    const Rt61BertStatus b1 = Bert(lib, 0, 1);

    const double grown0 = b0.BitsCounted - a0.BitsCounted;
    const double grown1 = b1.BitsCounted - a1.BitsCounted;
    EXPECT_NEAR(grown0, 2.1e6, 0.06e6);  // 42 calls of 50 ms at 1 Mb/s
    EXPECT_NEAR(grown1 / grown0, 4.0, 0.01);
    EXPECT_EQ(b0.ErrorCount, 0.0);
    EXPECT_GT(b1.ErrorCount, a1.ErrorCount);
    // Errors over bits should track the forced rate of 1e-4 within 20%.
    EXPECT_NEAR(b1.ErrorCount / b1.BitsCounted, 1e-4, 0.2e-4);
    // The random rounding in Advance only ever adds whole errors.
    EXPECT_EQ(b1.ErrorCount, std::floor(b1.ErrorCount)) << "whole errors only";

    // A new setup restarts the test.
    Rt61BitsyncSetup setup = ValidSetup(3);
    setup.BertEnable = 1;
    ASSERT_NE(lib.setSetup(0, 0, &setup), 0);
    // The new setup at 2600 ms restarts acquisition, so a read 50 ms later falls inside the lock
    // delay and counts nothing.
    EXPECT_EQ(Bert(lib, 0, 0).BitsCounted, 0.0);
}

TEST(Rt61SimBert, CorrelatorSyncsOnlyWhenThePatternMatches) {
    SimLibrary lib(kStepped + "[Card0]\r\nPcmSimPattern=3\r\n");
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.Open(), 2);
    Rt61BitsyncSetup setup = ValidSetup(0);
    setup.Rt70PcmSimLoopback = 1;
    setup.BertEnable = 1;
    setup.BertPatternSelect = 11;  // the simulator sends PRN 3
    ASSERT_NE(lib.setSetup(0, 0, &setup), 0);
    ASSERT_GT(ReadsUntilLocked(lib, 0, 0, 20), 0);
    // The loop is locked on a PCM simulator sending pattern 3 while the test expects 11, so there
    // is neither sync nor a single counted bit.
    EXPECT_EQ(Quality(lib, 0, 0).PatternSync, 0);
    EXPECT_EQ(Bert(lib, 0, 0).BitsCounted, 0.0);

    setup.BertPatternSelect = 3;
    ASSERT_NE(lib.setSetup(0, 0, &setup), 0);
    ASSERT_GT(ReadsUntilLocked(lib, 0, 0, 20), 0);
    // Once the selected pattern is the one sent, sync follows lock and bits count from then on.
    EXPECT_EQ(Quality(lib, 0, 0).PatternSync, 1);
    Quality(lib, 0, 0);
    EXPECT_GT(Bert(lib, 0, 0).BitsCounted, 0.0);

    setup.BertEnable = 0;  // no test, no sync and no counts
    ASSERT_NE(lib.setSetup(0, 0, &setup), 0);
    ASSERT_GT(ReadsUntilLocked(lib, 0, 0, 20), 0);
    EXPECT_EQ(Quality(lib, 0, 0).PatternSync, 0);
    EXPECT_EQ(Bert(lib, 0, 0).BitsCounted, 0.0);
}

TEST(Rt61SimDetector, ValuesArePlausibleAndVaryALittle) {
    SimLibrary lib(kStepped);
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.Open(), 2);
    Rt61BitsyncSetup prn = ValidSetup(3);
    Rt61BitsyncSetup ones = ValidSetup(3);
    ones.BertPatternSelect = 1;  // "All 1s"
    ASSERT_NE(lib.setSetup(0, 0, &prn), 0);
    ASSERT_NE(lib.setSetup(0, 1, &ones), 0);
    ASSERT_GT(ReadsUntilLocked(lib, 0, 0, 20), 0);
    ASSERT_GT(ReadsUntilLocked(lib, 0, 1, 20), 0);

    std::set<double> ebNos;
    for (int i = 0; i < 10; ++i) {
        // Channel 0's density should sit near 50%. At its Eb/No around 20 dB the definite share is
        // about 0.95, so definite outweighs strong and all four shares sum to roughly 99%.
        const Rt61DetectorStatus d = Detector(lib, 0, 0);
        ebNos.insert(d.EbNo);
        EXPECT_GT(d.EbNo, 15.0);
        EXPECT_LT(d.EbNo, 25.0);
        EXPECT_GT(d.AgcThreshold, 1.0);
        EXPECT_LT(d.AgcThreshold, 1.5);
        EXPECT_NEAR(d.OnesDensity, 50, 2);
        EXPECT_GT(d.Definite0s, d.Strong0s);
        EXPECT_GT(d.Definite1s, d.Strong1s);
        // The split caps each pair at its share, so the sum never exceeds 100.
        EXPECT_LE(d.Definite0s + d.Strong0s + d.Definite1s + d.Strong1s, 100);
        EXPECT_GE(d.Definite0s + d.Strong0s + d.Definite1s + d.Strong1s, 80);
    }
    EXPECT_GT(ebNos.size(), 5u) << "Eb/No does not vary";
    const Rt61DetectorStatus d1 = Detector(lib, 0, 1);
    // All 1s gives density 100, leaving at most one percent for the zeros after noise.
    EXPECT_GE(d1.OnesDensity, 99);
    EXPECT_LE(d1.Definite0s + d1.Strong0s, 1);
}

TEST(Rt61SimRandom, TheSameSeedRepeatsARunAndAnotherSeedDoesNot) {
    auto run = [](const std::string& seed) {
        // The stepped clock as elsewhere; only the seed is chosen per run.
        SimLibrary lib("[Simulator]\r\nClockStepMs=50\r\nSeed=" + seed + "\r\n");
        EXPECT_TRUE(lib.Loaded()) << lib.Error();
        std::vector<double> values;
        for (int pass = 0; pass < 2; ++pass) {  // reopening starts the sequence again
            EXPECT_EQ(lib.Open(), 2);
            Rt61BitsyncSetup setup = ValidSetup(3);
            setup.BertEnable = 1;
            setup.BertForceError = 1;
            // Forced errors make the error count depend on the random draws as well.
            EXPECT_NE(lib.setSetup(1, 0, &setup), 0);
            for (int i = 0; i < 30; ++i) {
                const Rt61DetectorStatus d = Detector(lib, 1, 0);
                values.insert(values.end(), {d.EbNo, d.AgcThreshold, double(d.OnesDensity), double(d.Strong1s)});
            }
            values.push_back(Bert(lib, 1, 0).ErrorCount);
            lib.close();
        }
        return values;
    };
    const std::vector<double> a = run("12345");
    ASSERT_EQ(a.size() % 2, 0u);
    const std::vector<double> firstPass(a.begin(), a.begin() + a.size() / 2);
    const std::vector<double> secondPass(a.begin() + a.size() / 2, a.end());
    // Both passes of one run match, so each open restarts the seeded sequence and the clock alike.
    EXPECT_EQ(firstPass, secondPass);
    EXPECT_EQ(run("12345"), a);
    // A neighbouring seed must change at least one recorded value.
    EXPECT_NE(run("12346"), a);
}

TEST(Rt61SimGpio, SetupReadsBackAsSent) {
    SimLibrary lib(kStepped);
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.Open(), 2);
    Rt61Gpio sent{};
    // Words alternate 5 and 6. Setting the spare, loopback, enable and flag fields too puts every
    // part of the record to the test on the way back.
    for (int i = 0; i < 8; ++i) sent.Words[i] = 5 + i % 2;
    sent.Spare[2] = 77;
    sent.LoopbackBits = 2;
    sent.Enables[3] = 1;
    sent.Flags[7] = 1;
    ASSERT_NE(lib.setGpio(1, &sent), 0);
    Rt61Gpio back{};
    ASSERT_NE(lib.readGpio(1, &back), 0);
    // The card hands the record back byte for byte as it was sent.
    EXPECT_EQ(std::memcmp(&back, &sent, sizeof sent), 0);
    Rt61Gpio other{};
    ASSERT_NE(lib.readGpio(0, &other), 0);
    EXPECT_EQ(other.LoopbackBits, 0) << "cards share nothing";
}

TEST(Rt61SimVolts, FaultFlagFollowsTheCardKey) {
    SimLibrary lib(kStepped + "[Card1]\r\nVoltageFault=YES\r\n");
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.Open(), 2);
    Rt61VoltsStatus v0{}, v1{};
    // Preset to 9, so a read that left the field alone would fail.
    v0.VoltageFault = 9;
    ASSERT_NE(lib.readVolts(0, 0, &v0), 0);
    ASSERT_NE(lib.readVolts(1, 0, &v1), 0);
    EXPECT_EQ(v0.VoltageFault, 0);
    EXPECT_EQ(v1.VoltageFault, 1);
}

struct IrigCase {
    const char* cardKeys;
    bool external;
    bool flywheel;
    int32_t settled;  // status once the reader had time to acquire
};

class Rt61SimIrig : public ::testing::TestWithParam<IrigCase> {};

TEST_P(Rt61SimIrig, StatusFollowsSourceFlywheelAndSignal) {
    const IrigCase& c = GetParam();
    // A 500 ms IRIG lock delay; the 20 status calls of 50 ms below give the reader 1 s after the
    // load.
    SimLibrary lib(kStepped + "IrigLockDelayMs=500\r\n[Card0]\r\n" + c.cardKeys + "\r\n");
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.Open(), 2);
    IrigSetup setup{};
    setup.SourceExternal = c.external;
    setup.FlywheelEnabled = c.flywheel;
    ASSERT_EQ(lib.loadIrig(0, &setup), kIrigCallOk);
    int32_t status = -1;
    for (int i = 0; i < 20; ++i)  // 1 s
        ASSERT_EQ(lib.irigStatus(0, &status), kIrigCallOk);
    EXPECT_EQ(status, c.settled);
}

// With the internal source the status is RTC, signal or not. With the external source a signal
// gives OK, and without one the flywheel setting chooses flywheel or busy.
INSTANTIATE_TEST_SUITE_P(Cases, Rt61SimIrig,
                         ::testing::Values(IrigCase{"", false, true, kIrigStatusRtc},
                                           IrigCase{"IrigSignal=YES", false, false, kIrigStatusRtc},
                                           IrigCase{"", true, true, kIrigStatusFlywheel},
                                           IrigCase{"", true, false, kIrigStatusBusy},
                                           IrigCase{"IrigSignal=YES", true, true, kIrigStatusOk},
                                           IrigCase{"IrigSignal=YES", true, false, kIrigStatusOk}));

TEST(Rt61SimIrig, ExternalSignalIsBusyUntilAcquiredAndBadFormatsAreRefused) {
    SimLibrary lib(kStepped + "IrigLockDelayMs=500\r\n[Card0]\r\nIrigSignal=YES\r\n");
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.Open(), 2);
    IrigSetup setup{};
    setup.SourceExternal = 1;
    ASSERT_EQ(lib.loadIrig(0, &setup), kIrigCallOk);
    int32_t status = -1;
    // This status call comes 50 ms after the load, long before the 500 ms acquisition, so it reads
    // busy.
    ASSERT_EQ(lib.irigStatus(0, &status), kIrigCallOk);
    EXPECT_EQ(status, kIrigStatusBusy);

    // Each copy changes only the format, so the refusal is due to -1 or 3 alone.
    for (int32_t format : {-1, 3}) {
        IrigSetup bad = setup;
        bad.SourceFormat = format;
        EXPECT_NE(lib.loadIrig(0, &bad), kIrigCallOk) << format;
    }
}

TEST(Rt61SimIrig, TimeFollowsTheClock) {
    {
        SimLibrary lib(kStepped);
        ASSERT_TRUE(lib.Loaded()) << lib.Error();
        ASSERT_EQ(lib.Open(), 2);
        double a = 0, b = 0;
        ASSERT_EQ(lib.irigNowtime(1, &a), kIrigCallOk);
        ASSERT_EQ(lib.irigNowtime(1, &b), kIrigCallOk);
        // Two consecutive calls in stepped mode are exactly one 50 ms step apart.
        EXPECT_NEAR(b - a, 0.05, 1e-4) << "one step between two calls";
    }
    // Without an INI the clock runs in real time, so the value is compared with the machine's
    // local time.
    SimLibrary lib("");
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.Open(), 2);
    double t = 0;
    ASSERT_EQ(lib.irigNowtime(0, &t), kIrigCallOk);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const double expected = (local.tm_yday + 1) * 86400.0 + local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    // Day 1 is 1 January, so even the year's first second reads at least 86400.
    EXPECT_GE(t, 86400.0);
    EXPECT_LT(t, kIrigMaxSecondsOfYear);
    EXPECT_NEAR(t, expected, 60.0);  // generous: the machine may be slow, and a day turns at midnight only
}

TEST(Rt61SimFaults, NamedCallsFailAndTheRestWork) {
    // Names are separated by a comma and match regardless of case, as the lower-case IRIG status
    // name shows.
    SimLibrary lib(kStepped + "[Faults]\r\nFailCalls=ReadRt61ExtendedStatus, rt61apigetirigstatus\r\n");
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.Open(), 2);
    Rt61DetectorStatus d{};
    int32_t status = 0;
    double t = 0;
    Rt61BertStatus b{};
    // The detector read and the IRIG status fail as listed, while the IRIG time and the BERT read,
    // not listed, keep working.
    EXPECT_EQ(lib.readDetector(0, 0, &d), 0);
    EXPECT_NE(lib.irigStatus(0, &status), 0);
    EXPECT_EQ(lib.irigNowtime(0, &t), 0);
    EXPECT_NE(lib.readBert(0, 0, &b), 0);
}

TEST(Rt61SimFaults, FailingOpenReportsNoCards) {
    SimLibrary lib(kStepped + "Cards=3\r\n[Faults]\r\nFailCalls=Rt61ApiOpen\r\n");
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    uint8_t unused = 0;
    int32_t count = -1;
    int32_t first[8] = {}, second[8] = {};
    EXPECT_NE(lib.open(&unused, &count, first, second), 0);
    // A failed open still writes 0 to the card count, and the library stays closed, so the next
    // read fails.
    EXPECT_EQ(count, 0);
    Rt61Gpio gpio{};
    EXPECT_EQ(lib.readGpio(0, &gpio), 0);
}

TEST(Rt61SimFaults, FailureProbabilityFailsSomeCallsButNeverOpen) {
    for (const char* p : {"1", "0.5"}) {
        SimLibrary lib(kStepped + "[Faults]\r\nFailProbability=" + p + "\r\n");
        ASSERT_TRUE(lib.Loaded()) << lib.Error();
        // Open is exempt from the random failures, so it reports two cards even at probability 1.
        ASSERT_EQ(lib.Open(), 2) << p;
        int failed = 0;
        for (int i = 0; i < 200; ++i) {
            Rt61Gpio gpio{};
            failed += lib.readGpio(0, &gpio) == 0;
        }
        if (std::string(p) == "1") {
            EXPECT_EQ(failed, 200);
        } else {
            // With p = 0.5 about 100 of 200 calls fail; the 60..140 bounds leave wide room around
            // the seeded draws.
            EXPECT_GT(failed, 60);
            EXPECT_LT(failed, 140);
        }
    }
}

TEST(Rt61SimFaults, OutOfTableValues) {
    SimLibrary lib(kStepped + "[Faults]\r\nIrigStatus=7\r\nPllLocked=2\r\nIrigNowtime=nan\r\n");
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.Open(), 2);
    int32_t status = 0;
    double t = 0;
    EXPECT_EQ(lib.irigStatus(0, &status), kIrigCallOk);
    // The override is reported as is, even though it matches none of the status constants.
    EXPECT_EQ(status, 7);
    EXPECT_EQ(lib.irigNowtime(0, &t), kIrigCallOk);
    EXPECT_TRUE(std::isnan(t));
    // PllLocked=2 replaces the lock byte even on a channel that has never had a setup.
    EXPECT_EQ(Quality(lib, 0, 0).PllLocked, 2);
}

TEST(Rt61SimFaults, SlowCallsTakeAtLeastTheirDelay) {
    SimLibrary lib(kStepped + "[Faults]\r\nSlowCalls=ReadRt61GpioStatus\r\nSlowCallMs=300\r\n");
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.Open(), 2);
    Rt61Gpio gpio{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(lib.readGpio(0, &gpio), 0);  // slow, not failed
    // Measured with the real clock: the delay waits in real time even while simulated time is
    // stepped.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

struct LockDropCase {
    const char* what;
    const char* keys;                        // [Faults] keys
    std::vector<std::pair<int, int>> drops;  // [start, end) in ms after the open call
};

class Rt61SimLockDrop : public ::testing::TestWithParam<LockDropCase> {};

TEST_P(Rt61SimLockDrop, LinkLosesLockExactlyThroughEachDrop) {
    const LockDropCase& c = GetParam();
    SimLibrary lib(kStepped + "[Faults]\r\n" + c.keys + "\r\n");
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.Open(), 2);
    Rt61BitsyncSetup setup = ValidSetup(3);
    setup.BertEnable = 1;
    ASSERT_NE(lib.setSetup(0, 0, &setup), 0);  // at 50 ms; locks 250 ms later
    int wrong = 0;
    int dropsSeen = 0;
    bool wasLocked = false;
    // t is the simulated instant of each quality read, starting with the first call after the
    // setup.
    for (int t = 100; t <= 12000; t += 50) {  // every call moves the clock 50 ms
        const auto dropped =
            std::any_of(c.drops.begin(), c.drops.end(), [t](const auto& d) { return t >= d.first && t < d.second; });
        // Lock is expected from 300 ms on, except inside a drop.
        const bool locked = t >= 300 && !dropped;
        const Rt61SignalQuality q = Quality(lib, 0, 0);
        wrong += q.PllLocked != locked;
        wrong += q.PatternSync != locked;
        wrong += q.QualityAboveThreshold != locked;
        wrong += q.SignalAboveThreshold != 1;  // a fade, not a lost input
        // Counts transitions from locked to unlocked, one for each drop that starts after lock.
        dropsSeen += wasLocked && !q.PllLocked;
        wasLocked = q.PllLocked;
        // Stop at the first mismatch, so one timing slip is reported once instead of at every
        // later read.
        if (wrong) {
            ADD_FAILURE() << c.what << ": wrong at " << t << " ms";
            break;
        }
    }
    const auto dropsAfterLock =
        std::count_if(c.drops.begin(), c.drops.end(), [](const auto& d) { return d.first > 300; });
    EXPECT_EQ(dropsSeen, dropsAfterLock) << c.what;
}

// In the last case 0x1F4 reads as 500 ms and -5 clamps to 0. The drop at 12000 ms begins exactly
// on the loop's final read.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rt61SimLockDrop,
    ::testing::Values(
        LockDropCase{"no drop", "LockDropAfterMs=1000", {}},
        LockDropCase{"once", "LockDropAfterMs=2000\r\nLockDropForMs=1000", {{2000, 3000}}},
        LockDropCase{"repeating",
                     "LockDropAfterMs=1000\r\nLockDropForMs=300\r\nLockDropEveryMs=2500",
                     {{1000, 1300}, {3500, 3800}, {6000, 6300}, {8500, 8800}, {11000, 11300}}},
        LockDropCase{"negative values read as 0",
                     "LockDropAfterMs=-5\r\nLockDropForMs=0x1F4\r\nLockDropEveryMs=4000",
                     {{0, 500}, {4000, 4500}, {8000, 8500}, {12000, 12500}}}),  // the first holds off the first lock
    CaseName<LockDropCase>);

TEST(Rt61SimLockDrop, EbNoFallsAndErrorsComeOnlyThroughTheDrop) {
    SimLibrary lib(kStepped + "[Faults]\r\nLockDropAfterMs=2000\r\nLockDropForMs=1000\r\n");
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.Open(), 2);
    Rt61BitsyncSetup setup = ValidSetup(3);  // 1 Mb/s
    setup.BertEnable = 1;
    ASSERT_NE(lib.setSetup(0, 0, &setup), 0);
    int t = 50;
    double errorsBefore = -1, errorsAfter = -1;
    for (t += 50; t <= 5000; t += 100) {  // a detector read, then a test read 50 ms later
        const double ebNo = Detector(lib, 0, 0).EbNo;
        const Rt61BertStatus bert = Bert(lib, 0, 0);
        // Inside the drop the detector shows the faded Eb/No; outside it, once locked, the PRN's
        // own value.
        if (t >= 2000 && t < 3000) {
            EXPECT_LT(ebNo, 3.0) << t;
        } else if (t >= 300) {
            EXPECT_GT(ebNo, 15.0) << t;
        }
        // errorsBefore keeps the last count read before the drop began, and errorsAfter the first
        // count read after it ended.
        if (t + 50 < 2000) errorsBefore = bert.ErrorCount;
        if (t + 50 >= 3000 && errorsAfter < 0) errorsAfter = bert.ErrorCount;
    }
    const Rt61BertStatus end = Bert(lib, 0, 0);
    EXPECT_EQ(errorsBefore, 0.0);
    // About 1e6 bits pass during the 1 s drop, so the expectation implies a faded error rate near
    // 6.7%.
    EXPECT_NEAR(errorsAfter / 1e6, 0.067, 0.005) << "a second of 1 Mb/s at the faded Eb/No";
    EXPECT_EQ(end.ErrorCount, errorsAfter) << "a clean link again";
    // The loop leaves t at 5100 ms, the time of this last read. Counting since the 300 ms lock
    // then gives about 4.8e6 bits, with the drop included.
    EXPECT_NEAR(end.BitsCounted, 1e6 * (t - 300) / 1000.0, 0.1e6) << "bits count through the drop";
}
