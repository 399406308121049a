/*
 * Loads the simulator library with a given INI text through the SimLibrary fixture and drives its
 * exported calls: open and card counts, setup checks, lock acquisition, bit and error counting,
 * measurement texts, BIT bytes, injected faults, IRIG status and scheduled lock drops. Nearly
 * every test uses kStepped, so each call, including the status reads in the helpers below, moves
 * the simulated clock exactly 100 ms, and durations become counts of calls. The per-test comments
 * give times under that rule, counted from the open call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdlib.h>
#include <string>
#include <vector>

#include "SimLibraryFixture.h"
#include "sim/SimExports.h"

using namespace rt63simtest;
using devapi::kRt63CallOk;

namespace {

// Every test steps the simulator's clock by 100 ms per call, so nothing here depends on
// how fast the machine runs.
const std::string kStepped = "[Simulator]\r\nSeed=7\r\nClockStepMs=100\r\n";

// The -1 start shows when a failing call leaves the output unwritten. Each read also moves the
// stepped clock, so loops of LockStatus are used purely to let time pass.
int32_t LockStatus(SimLibrary& lib, int32_t card = 0) {
    int32_t status = -1;
    EXPECT_EQ(lib.bitsyncStatus(card, &status), kRt63CallOk);
    return status;
}

uint32_t Bits(SimLibrary& lib) {
    uint32_t n = 0;
    EXPECT_EQ(lib.bitCount(0, &n), kRt63CallOk);
    return n;
}

uint32_t Errors(SimLibrary& lib) {
    uint32_t n = 0;
    EXPECT_EQ(lib.errorCount(0, &n), kRt63CallOk);
    return n;
}

// At most 50 reads, or 5 s of stepped time. The ASSERT inside a void helper only returns from the
// helper, so the calling test keeps running after a failure here.
void WaitForLock(SimLibrary& lib) {
    for (int i = 0; i < 50 && LockStatus(lib) != devapi::kRt63LockLocked; ++i) {
    }
    ASSERT_EQ(LockStatus(lib), devapi::kRt63LockLocked);
}

}  // namespace

// Each build exports exactly its entry points (nothing of its internals or of the standard
// library's template code leaks out) and binds them when loaded; only the named ones say
// they simulate.
TEST(Rt63Simulator, EachBuildExportsExactlyItsEntryPoints) {
    using devapi::kRt63ApiSimulatorName;
    using devapi::kRt63ExportNames;
    // The expected sets differ only in whether kRt63ApiGetBsFspCount and kRt63ApiSimulatorName are
    // included, as passed to EntryPoints.
    struct Case {
        Build build;
        std::set<std::string> exports;
    };
    const Case cases[] = {
        {Build::Main, simtest::EntryPoints(kRt63ExportNames, {}, {kRt63ApiSimulatorName})},
        {Build::NoFspCount,
         simtest::EntryPoints(kRt63ExportNames, {devapi::kRt63ApiGetBsFspCount}, {kRt63ApiSimulatorName})},
        {Build::Unnamed, simtest::EntryPoints(kRt63ExportNames, {}, {})},
    };
    for (const Case& c : cases) {
        SimLibrary lib(std::nullopt, c.build);
        EXPECT_TRUE(simtest::ExportsExactly(lib.Path(), c.exports));
        // Checked both ways: each name resolves if and only if it is in the expected set.
        for (const char* name : kRt63ExportNames)
            EXPECT_EQ(lib.Symbol(name) != nullptr, c.exports.count(name) == 1) << name;
        auto name = reinterpret_cast<devapi::Rt63ApiSimulatorNameFn>(lib.Symbol(kRt63ApiSimulatorName));
        ASSERT_EQ(name != nullptr, c.exports.count(kRt63ApiSimulatorName) == 1) << lib.Path();
        // The name call is made only when that build exports it.
        if (name) {
            EXPECT_STREQ(name(), "RT63 card simulator");
        }
    }
}

TEST(Rt63Simulator, OpenReportsCardsAndPerCardValuesFromTheIni) {
    struct Case {
        std::optional<std::string> ini;
        int32_t cards;
    };
    // Cards=40 is cut to 8, and junk falls back to the default of 2.
    const std::vector<Case> cases = {
        {std::nullopt, 2},                // no file: the default
        {"[Simulator]\r\n", 2},           // no key: the default
        {"[simulator]\ncards = 0\n", 0},  // LF, any case
        {"[Simulator]\r\nCards=6\r\n", 6},
        {"[Simulator]\r\nCards=junk\r\n", 2},
        {"[Simulator]\r\nCards=40\r\n", 8},  // the open call has room for 8
    };
    for (const auto& c : cases) {
        SimLibrary lib(c.ini);
        uint8_t unused = 0;
        int32_t count = -1;
        // Prefilled with -1 so the loop below also proves that open writes 0 into every slot past
        // the reported count.
        int32_t bitsyncs[8];
        int32_t second[8];
        std::fill(std::begin(bitsyncs), std::end(bitsyncs), -1);
        std::fill(std::begin(second), std::end(second), -1);
        ASSERT_EQ(lib.open(&unused, &count, bitsyncs, second), kRt63CallOk);
        EXPECT_EQ(count, c.cards) << c.ini.value_or("(no file)");
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(bitsyncs[i], i < c.cards ? 1 : 0) << i;
            EXPECT_EQ(second[i], 0) << i;
        }
    }

    // [Card2] is API card index 1: the INI numbers cards from 1 and the calls from 0. It overrides
    // MaxInputSource and Bitsyncs from [Simulator], while cards 0 and 2 keep the [Simulator] value
    // of 3.
    SimLibrary lib("[Simulator]\r\nCards=3\r\nMaxInputSource=3\r\n"
                   "[Card2]\r\nBitsyncs=0\r\nSecondValue=17\r\nMaxInputSource=12\r\n");
    int32_t count = 0;
    int32_t bitsyncs[8] = {};
    int32_t second[8] = {};
    // Open also accepts a null first argument.
    ASSERT_EQ(lib.open(nullptr, &count, bitsyncs, second), kRt63CallOk);
    EXPECT_EQ(bitsyncs[0], 1);
    EXPECT_EQ(bitsyncs[1], 0);
    EXPECT_EQ(second[1], 17);
    for (int card = 0; card < 3; ++card) {
        int32_t max = 3;
        ASSERT_EQ(lib.maxInputSource(card, &max), kRt63CallOk);
        EXPECT_EQ(max, card == 1 ? 12 : 3) << card;
    }
    // A card without its bitsync says so and refuses bitsync calls.
    EXPECT_EQ(LockStatus(lib, 1), devapi::kRt63LockDoesNotExist);
    const auto setup = ConsoleDefaultSetup();
    EXPECT_NE(lib.loadBitsyncSetup(1, &setup), kRt63CallOk);
}

TEST(Rt63Simulator, IniBesideTheLibraryWinsOverTheCurrentFolder) {
    namespace fs = std::filesystem;
    const fs::path before = fs::current_path();
    // The library loaded without INI text finds only the folder's file and reports 5; the other
    // gets its own file beside the library, and that one wins with 3.
    const testsupport::TempFolder work("rt63cwd");
    ASSERT_TRUE(testsupport::WriteFile(work / "RT63SIM.INI", "[Simulator]\r\nCards=5\r\n"));
    fs::current_path(work.Path());
    {
        SimLibrary alone(std::nullopt);
        EXPECT_EQ(alone.OpenCards(), 5);
        SimLibrary beside("[Simulator]\r\nCards=3\r\n");
        EXPECT_EQ(beside.OpenCards(), 3);
    }
    // The inner block destroys both libraries before the working folder is restored.
    fs::current_path(before);
}

TEST(Rt63Simulator, CallsNeedAnOpenLibraryAndAValidCard) {
    SimLibrary lib(kStepped);
    int32_t status = 42;
    // Before any open, calls fail.
    EXPECT_NE(lib.bitsyncStatus(0, &status), kRt63CallOk);
    ASSERT_EQ(lib.OpenCards(), 2);
    // With two cards, index 2 is out of range, and so is -1.
    EXPECT_NE(lib.bitsyncStatus(2, &status), kRt63CallOk);
    EXPECT_NE(lib.bitsyncStatus(-1, &status), kRt63CallOk);
    EXPECT_EQ(status, 42);  // failures leave the output alone
    EXPECT_NE(lib.bitsyncStatus(0, nullptr), kRt63CallOk);

    // The setup survives a close and reopen, as on the card.
    auto setup = ConsoleDefaultSetup();
    setup.BitRate = 2000000;
    ASSERT_EQ(lib.loadBitsyncSetup(0, &setup), kRt63CallOk);
    ASSERT_EQ(lib.close(), kRt63CallOk);
    int32_t rate = 0;
    EXPECT_NE(lib.programmedBitRate(0, &rate), kRt63CallOk);
    ASSERT_EQ(lib.OpenCards(), 2);
    ASSERT_EQ(lib.programmedBitRate(0, &rate), kRt63CallOk);
    EXPECT_EQ(rate, 2000000);

    // A record no card could take is refused and the previous one stays.
    setup.InputSource = 13;
    EXPECT_NE(lib.loadBitsyncSetup(0, &setup), kRt63CallOk);
    setup = ConsoleDefaultSetup();
    setup.BitRate = 0;
    EXPECT_NE(lib.loadBitsyncSetup(0, &setup), kRt63CallOk);
    ASSERT_EQ(lib.programmedBitRate(0, &rate), kRt63CallOk);
    EXPECT_EQ(rate, 2000000);
}

TEST(Rt63Simulator, SearchesThenLocksAfterASetupWithASignal) {
    // Each pass reloads the setup, which restarts acquisition, so the search is counted again.
    // Normal acquisition is 800 ms and quick 300 ms; after the 200 ms already spent, 600 ms leaves
    // six Search reads and 100 ms leaves one.
    SimLibrary lib(kStepped + "AcquireMs=800\r\nQuickAcquireMs=300\r\n");
    ASSERT_EQ(lib.OpenCards(), 2);
    EXPECT_EQ(LockStatus(lib), devapi::kRt63LockNoClockNoSignal);  // nothing programmed yet

    for (const uint8_t quick : {uint8_t{0}, uint8_t{1}}) {
        auto setup = ConsoleDefaultSetup();
        ASSERT_EQ(lib.loadBitsyncSetup(0, &setup), kRt63CallOk);
        ASSERT_EQ(lib.setQuickReact(0, quick), kRt63CallOk);
        int searching = 0;
        while (LockStatus(lib) == devapi::kRt63LockSearch && searching < 50) ++searching;
        // Load and quick-react calls took 200 ms of the acquisition already.
        EXPECT_EQ(searching, quick ? 1 : 6) << int(quick);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(LockStatus(lib), devapi::kRt63LockLocked);
        uint8_t f[4] = {9, 9, 9, 9};
        ASSERT_EQ(lib.operationalStatus(0, &f[0], &f[1], &f[2], &f[3]), kRt63CallOk);
        EXPECT_EQ(f[0], 1);  // signal above threshold
        EXPECT_EQ(f[1], 1);  // PLL locked
        EXPECT_EQ(f[2], 1);  // quality above threshold
        // The fourth flag echoes the quick-react setting.
        EXPECT_EQ(f[3], quick);
    }
}

TEST(Rt63Simulator, NeverLocksWithoutAUsableInputOrRate) {
    struct Case {
        const char* what;
        std::string ini;
        int32_t input;
        int32_t inputCode;
        int32_t rate;
        int32_t expected;
    };
    // Input 3 has no signal because SignalInputs defaults to {1}. The second case is expected to
    // load even though input 7 is above the card's MaxInputSource of 3, yet never see a signal.
    // The search cases keep looking for a lock instead of reporting no signal.
    const std::vector<Case> cases = {
        {"input without a signal", kStepped, 3, 0, 1024000, devapi::kRt63LockNoClockNoSignal},
        {"signal beyond the card's inputs", kStepped + "SignalInputs=1,7\r\nMaxInputSource=3\r\n", 7, 0, 1024000,
         devapi::kRt63LockNoClockNoSignal},
        {"bi-phase above half the model's rate", kStepped, 1, 3, 20000000, devapi::kRt63LockSearch},
        {"rate below the loop's range", kStepped, 1, 0, 10, devapi::kRt63LockSearch},
        {"weak signal locks with a caution", kStepped + "EsNoDb=3.5\r\n", 1, 0, 1024000,
         devapi::kRt63LockLockedMarginal},
    };
    for (const auto& c : cases) {
        SimLibrary lib(c.ini);
        ASSERT_EQ(lib.OpenCards(), 2);
        auto setup = ConsoleDefaultSetup();
        setup.InputSource = c.input;
        setup.InputCode = c.inputCode;
        setup.BitRate = c.rate;
        ASSERT_EQ(lib.loadBitsyncSetup(0, &setup), kRt63CallOk) << c.what;
        // Thirty reads are 3 s of stepped time, far beyond the 500 ms default acquisition, so the
        // state checked is the settled one.
        for (int i = 0; i < 30; ++i) LockStatus(lib);
        EXPECT_EQ(LockStatus(lib), c.expected) << c.what;
    }
}

TEST(Rt63Simulator, BitCountsFollowTheRateOnlyWhileTesting) {
    // QuickAcquireMs=1000 means each reload below takes about ten status reads before WaitForLock
    // returns.
    SimLibrary lib(kStepped + "KnownErrorRate=0.001\r\nQuickAcquireMs=1000\r\n");
    ASSERT_EQ(lib.OpenCards(), 2);
    auto setup = ConsoleDefaultSetup();
    ASSERT_EQ(lib.loadBitsyncSetup(0, &setup), kRt63CallOk);
    WaitForLock(lib);

    // Testing off: nothing counts.
    EXPECT_EQ(Bits(lib), 0u);
    EXPECT_EQ(Bits(lib), 0u);

    setup.BerTestingEnabled = 1;
    ASSERT_EQ(lib.loadBitsyncSetup(0, &setup), kRt63CallOk);
    WaitForLock(lib);
    const uint32_t a = Bits(lib);
    const uint32_t b = Bits(lib);
    EXPECT_GT(a, 0u);
    // 1,024,000 bit/s × 0.1 s = 102,400 bits between two consecutive reads; unsigned subtraction
    // keeps the difference right even across a wrap.
    EXPECT_EQ(b - a, 102400u);   // 1.024 Mbps over one 100 ms step
    EXPECT_EQ(Errors(lib), 0u);  // no known errors asked for

    int32_t rate = 0;
    ASSERT_EQ(lib.programmedBitRate(0, &rate), kRt63CallOk);
    EXPECT_EQ(rate, 1024000);

    // Known errors: one in a thousand bits, as configured.
    setup.KnownErrorMode = 1;
    ASSERT_EQ(lib.loadBitsyncSetup(0, &setup), kRt63CallOk);
    WaitForLock(lib);
    const uint32_t bits0 = Bits(lib);
    const uint32_t errors0 = Errors(lib);
    for (int i = 0; i < 20; ++i) LockStatus(lib);
    const uint32_t bits1 = Bits(lib);
    const uint32_t errors1 = Errors(lib);
    // Twenty status reads are 2 s, about 2 million bits, so the expected 1-in-1000 ratio lands
    // within ±0.0001.
    EXPECT_NEAR(static_cast<double>(errors1 - errors0) / (bits1 - bits0), 0.001, 0.0001);

    uint8_t la[3] = {9, 9, 9};
    ASSERT_EQ(lib.linkAnalysisStatus(0, &la[0], &la[1], &la[2]), kRt63CallOk);
    EXPECT_EQ(la[0], 0);  // correlator locked
    // Reloading the setup with testing still on counts as a loss of sync, and the flag stays set
    // after sync returns.
    EXPECT_EQ(la[1], 1);  // it lost sync when the setup was reloaded mid-test
    EXPECT_EQ(la[2], 0);

    // Testing off again: the counters freeze.
    setup.BerTestingEnabled = 0;
    setup.KnownErrorMode = 0;
    ASSERT_EQ(lib.loadBitsyncSetup(0, &setup), kRt63CallOk);
    const uint32_t frozenBits = Bits(lib);
    const uint32_t frozenErrors = Errors(lib);
    for (int i = 0; i < 20; ++i) LockStatus(lib);
    EXPECT_EQ(Bits(lib), frozenBits);
    EXPECT_EQ(Errors(lib), frozenErrors);

    // A new test starts from zero.
    setup.BerTestingEnabled = 1;
    ASSERT_EQ(lib.loadBitsyncSetup(0, &setup), kRt63CallOk);
    ASSERT_EQ(lib.linkAnalysisStatus(0, &la[0], &la[1], &la[2]), kRt63CallOk);
    EXPECT_EQ(la[0], 1);  // still acquiring: not synced
    EXPECT_EQ(la[1], 0);
    EXPECT_EQ(Bits(lib), 0u);
}

TEST(Rt63Simulator, TextResultsFitTheConsolesBuffer) {
    using TextFn = int32_t (*)(int32_t, char*);
    enum class Expect { Number, FullWidth, Empty, Junk };
    struct Case {
        const char* key;  // the fault key, or nullptr
        Expect expect;
    };
    const std::vector<Case> cases = {
        {nullptr, Expect::Number},
        {"LongText", Expect::FullWidth},
        {"EmptyText", Expect::Empty},
        {"JunkText", Expect::Junk},
    };
    for (const auto& c : cases) {
        // Huge configured values must still come back within 17 characters.
        std::string ini = kStepped + "OffsetHz=-1.5e300\r\nSignalVolts=123456789012.5\r\nEsNoDb=-98765432109876\r\n";
        // Each fault key is set to All.
        if (c.key) ini += std::string(c.key) + "=All\r\n";
        SimLibrary lib(ini);
        ASSERT_EQ(lib.OpenCards(), 2);
        auto setup = ConsoleDefaultSetup();
        ASSERT_EQ(lib.loadBitsyncSetup(0, &setup), kRt63CallOk);
        for (int i = 0; i < 5; ++i) LockStatus(lib);
        // The three measurement calls share one signature, so one loop checks them all.
        for (TextFn fn : {lib.offsetFrequency, lib.signalVoltage, lib.estimatedEsNo}) {
            // 18 bytes for the library, guarded on both sides.
            char area[40];
            std::memset(area, '~', sizeof area);
            // The library gets bytes 11..28; the eleven bytes before and the eleven after must
            // still hold "~" afterwards.
            char* buffer = area + 11;
            std::memset(buffer, ' ', 17);
            buffer[17] = '\0';
            ASSERT_EQ(fn(0, buffer), kRt63CallOk);
            for (int i = 0; i < 11; ++i) EXPECT_EQ(area[i], '~');
            for (int i = 11 + 18; i < 40; ++i) EXPECT_EQ(area[i], '~');
            const std::string text(buffer, strnlen(buffer, 18));
            ASSERT_LE(text.size(), 17u) << text;
            char* end = nullptr;
            // strtod's end pointer tells the cases apart: a number must use up the whole text,
            // while junk leaves end at the start because nothing converts.
            const double value = std::strtod(text.c_str(), &end);
            switch (c.expect) {
            case Expect::Number:
            case Expect::FullWidth:
                EXPECT_TRUE(!text.empty() && *end == '\0') << text;
                // A zero-padded full-width text must still read back as a non-zero value, not a
                // run of zeros.
                EXPECT_NE(value, 0.0) << text;
                if (c.expect == Expect::FullWidth) {
                    EXPECT_EQ(text.size(), 17u) << text;
                }
                break;
            case Expect::Empty: EXPECT_EQ(text, ""); break;
            case Expect::Junk: EXPECT_EQ(end, text.c_str()) << text; break;
            }
        }
    }
}

TEST(Rt63Simulator, PlainTextsCarryTheMeasurement) {
    SimLibrary lib(kStepped + "OffsetHz=1500\r\nSignalVolts=2.5\r\nEsNoDb=12\r\n");
    ASSERT_EQ(lib.OpenCards(), 2);
    auto setup = ConsoleDefaultSetup();
    ASSERT_EQ(lib.loadBitsyncSetup(0, &setup), kRt63CallOk);
    WaitForLock(lib);
    char text[18];
    ASSERT_EQ(lib.offsetFrequency(0, text), kRt63CallOk);
    // The tolerances let each reading differ a little from its configured value.
    EXPECT_NEAR(std::atof(text), 1500.0, 2.0) << text;
    ASSERT_EQ(lib.signalVoltage(0, text), kRt63CallOk);
    EXPECT_NEAR(std::atof(text), 2.5, 0.021) << text;
    ASSERT_EQ(lib.estimatedEsNo(0, text), kRt63CallOk);
    EXPECT_NEAR(std::atof(text), 12.0, 0.31) << text;
}

TEST(Rt63Simulator, HealthyCardAndRaisedFaults) {
    using namespace devapi::rt63bit;
    struct Case {
        const char* ini;
        uint8_t byte0, byte1, byte2, byte4;
    };
    // The healthy bytes are built from the named flags; each fault case clears kOverallHealth in
    // byte 0 along with the flag for the raised fault.
    const uint8_t healthy0 = kOverallHealth | kPowerUpBit | kHardware | kSerial | kPowerSource | kSynchronization;
    const uint8_t healthy1 = kCommsProtocol | kCommsSyntax | kCommsSemantic | kCommsOverflow;
    const uint8_t healthy4 = 0x3F;
    // Byte 2 carries SwVersion, which defaults to 0x23.
    const std::vector<Case> cases = {
        {"", healthy0, healthy1, 0x23, healthy4},
        {"SwVersion=0xAB\r\n", healthy0, healthy1, 0xAB, healthy4},
        {"BitFaults=0x08\r\n", uint8_t(healthy0 & ~(kHardware | kOverallHealth)), healthy1, 0x23, healthy4},
        {"CommsFaults=0x02\r\n", uint8_t(healthy0 & ~kOverallHealth), uint8_t(healthy1 & ~kCommsProtocol), 0x23,
         healthy4},
        {"PowerFaults=0x04\r\n", uint8_t(healthy0 & ~kOverallHealth), healthy1, 0x23,
         uint8_t(healthy4 & ~kPowerMinus12)},
    };
    for (const auto& c : cases) {
        SimLibrary lib(kStepped + c.ini);
        ASSERT_EQ(lib.OpenCards(), 2);
        auto setup = ConsoleDefaultSetup();
        setup.BerTestingEnabled = 1;
        ASSERT_EQ(lib.loadBitsyncSetup(0, &setup), kRt63CallOk);
        WaitForLock(lib);
        uint8_t b[5] = {};
        ASSERT_EQ(lib.bit(0, &b[0], &b[1], &b[2], &b[3], &b[4]), kRt63CallOk);
        EXPECT_EQ(b[0], c.byte0) << c.ini;
        EXPECT_EQ(b[1], c.byte1) << c.ini;
        EXPECT_EQ(b[2], c.byte2) << c.ini;
        EXPECT_EQ(b[3], kGenSymbolTracker | kGenOffsetFrequency | kGenEsNoInRange | kGenSignalInRange |
                            kGenLinkAnalysisActive)
            << c.ini;
        EXPECT_EQ(b[4], c.byte4) << c.ini;
    }

    // The PCM generator row follows the signal: nothing on an input without one.
    SimLibrary quiet(kStepped + "PcmGenFaults=0x40\r\n");
    ASSERT_EQ(quiet.OpenCards(), 2);
    auto setup = ConsoleDefaultSetup();
    // With input 0 and no signal, the PCM-generator byte is expected to be all zero even though
    // PcmGenFaults is set.
    setup.InputSource = 0;
    setup.BerTestingEnabled = 1;
    ASSERT_EQ(quiet.loadBitsyncSetup(0, &setup), kRt63CallOk);
    uint8_t b[5] = {};
    ASSERT_EQ(quiet.bit(0, &b[0], &b[1], &b[2], &b[3], &b[4]), kRt63CallOk);
    EXPECT_EQ(b[3], 0);
}

TEST(Rt63Simulator, InjectedFailuresAndOutOfTableValues) {
    {
        // Names in FailCalls match whatever their case, and [Card1] is API card 0, so card index 1
        // keeps working.
        SimLibrary lib(kStepped + "[Card1]\r\nFailCalls=Rt63ApiGetBIT, rt63apigetbitsyncstatus\r\n");
        ASSERT_EQ(lib.OpenCards(), 2);
        uint8_t b[5] = {7, 7, 7, 7, 7};
        EXPECT_NE(lib.bit(0, &b[0], &b[1], &b[2], &b[3], &b[4]), kRt63CallOk);
        EXPECT_EQ(b[0], 7);
        int32_t status = 4;
        EXPECT_NE(lib.bitsyncStatus(0, &status), kRt63CallOk);
        EXPECT_EQ(status, 4);
        EXPECT_EQ(lib.bit(1, &b[0], &b[1], &b[2], &b[3], &b[4]), kRt63CallOk);  // only card 1 fails
        EXPECT_EQ(lib.bitsyncStatus(1, &status), kRt63CallOk);
    }
    {
        // Even the open call can be made to fail, and its count output stays as it was.
        SimLibrary lib("[Simulator]\r\nFailCalls=Rt63ApiOpen\r\n");
        int32_t count = -7;
        int32_t a[8] = {};
        int32_t s[8] = {};
        EXPECT_NE(lib.open(nullptr, &count, a, s), kRt63CallOk);
        EXPECT_EQ(count, -7);
    }
    {
        // LockStatus and IrigStatus force those values regardless of the simulated state.
        SimLibrary lib(kStepped + "LockStatus=9\r\nIrigStatus=7\r\n");
        ASSERT_EQ(lib.OpenCards(), 2);
        EXPECT_EQ(LockStatus(lib), 9);
        int32_t irig = 0;
        ASSERT_EQ(lib.irigStatus(0, &irig), kRt63CallOk);
        EXPECT_EQ(irig, 7);
    }
    {
        // Random failures: some but not all calls fail.
        SimLibrary lib(kStepped + "FailRate=0.5\r\n");
        ASSERT_EQ(lib.OpenCards(), 2);
        int failed = 0;
        int32_t status = 0;
        for (int i = 0; i < 200; ++i) failed += lib.bitsyncStatus(0, &status) != kRt63CallOk;
        EXPECT_GT(failed, 50);
        EXPECT_LT(failed, 150);
    }
}

TEST(Rt63Simulator, SlowCallsTakeAtLeastTheirTime) {
    SimLibrary lib(kStepped + "SlowCalls=Rt63ApiGetBIT\r\nSlowMs=300\r\n");
    ASSERT_EQ(lib.OpenCards(), 2);
    uint8_t b[5];
    // Wall-clock time is measured here because the slow-call delay is real even though the
    // simulated clock is stepped.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(lib.bit(0, &b[0], &b[1], &b[2], &b[3], &b[4]), kRt63CallOk);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST(Rt63Simulator, IrigStatusFollowsSourceAndFlywheel) {
    struct Case {
        const char* ini;
        uint8_t external;
        uint8_t flywheel;
        int32_t status;
    };
    // An internal source reports RTC. An external source reports OK when IrigInput has a signal;
    // without one it reports flywheel if that is enabled, and busy if not.
    const std::vector<Case> cases = {
        {"", 0, 1, devapi::kIrigStatusRtc},
        {"", 1, 1, devapi::kIrigStatusOk},
        {"IrigInput=NO\r\n", 1, 1, devapi::kIrigStatusFlywheel},
        {"IrigInput=NO\r\n", 1, 0, devapi::kIrigStatusBusy},
    };
    for (const auto& c : cases) {
        SimLibrary lib(kStepped + c.ini);
        ASSERT_EQ(lib.OpenCards(), 2);
        devapi::IrigSetup irig;
        irig.SourceExternal = c.external;
        irig.FlywheelEnabled = c.flywheel;
        ASSERT_EQ(lib.loadIrigSetup(0, &irig), kRt63CallOk);
        int32_t status = -1;
        ASSERT_EQ(lib.irigStatus(0, &status), kRt63CallOk);
        EXPECT_EQ(status, c.status) << c.ini << int(c.external) << int(c.flywheel);
    }

    SimLibrary lib(kStepped);
    ASSERT_EQ(lib.OpenCards(), 2);
    double t0 = -1, t1 = -1;
    ASSERT_EQ(lib.irigNowtime(0, &t0), kRt63CallOk);
    ASSERT_EQ(lib.irigNowtime(0, &t1), kRt63CallOk);
    EXPECT_GE(t0, devapi::kIrigSecondsPerDay);
    EXPECT_LE(t1, devapi::kIrigMaxSecondsOfYear);
    // Two consecutive reads are one 100 ms step apart.
    EXPECT_NEAR(t1 - t0, 0.1, 1e-6);
}

TEST(Rt63Simulator, SameSeedReplaysTheSameRun) {
    auto run = [](const std::string& seed) {
        SimLibrary lib("[Simulator]\r\nClockStepMs=100\r\nSeed=" + seed + "\r\n");
        EXPECT_EQ(lib.OpenCards(), 2);
        auto setup = ConsoleDefaultSetup();
        EXPECT_EQ(lib.loadBitsyncSetup(0, &setup), kRt63CallOk);
        std::string texts;
        char text[18];
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(lib.estimatedEsNo(0, text), kRt63CallOk);
            texts += text;
            texts += ' ';
        }
        return texts;
    };
    // Equal seeds must give equal Es/No texts, and a different seed must change at least one of
    // the ten.
    EXPECT_EQ(run("11"), run("11"));
    EXPECT_NE(run("11"), run("12"));
}

TEST(Rt63Simulator, LockDropsOnTheirScheduleFadeTheLink) {
    struct Case {
        const char* what;
        std::string keys;
        // The drop windows come from LockDropAfterMs, LockDropForMs and LockDropEveryMs: after
        // 1000 for 300 every 2500 gives 1000..1300, 3500..3800 and so on. A start time without a
        // length drops nothing.
        std::vector<std::pair<int, int>> drops;  // [start, end) in ms after the open call
    };
    const std::vector<Case> cases = {
        {"no drop", "LockDropAfterMs=1000\r\n", {}},
        {"once", "LockDropAfterMs=2000\r\nLockDropForMs=1000\r\n", {{2000, 3000}}},
        {"repeating",
         "LockDropAfterMs=1000\r\nLockDropForMs=300\r\nLockDropEveryMs=2500\r\n",
         {{1000, 1300}, {3500, 3800}, {6000, 6300}, {8500, 8800}}},
        {"a card section overrides",
         "LockDropForMs=5000\r\n[Card1]\r\nLockDropAfterMs=4000\r\nLockDropForMs=200\r\n",
         {{4000, 4200}}},
    };
    for (const Case& c : cases) {
        SimLibrary lib(kStepped + c.keys);
        ASSERT_EQ(lib.OpenCards(), 2);
        auto setup = ConsoleDefaultSetup();                       // quick react: locks 100 ms after the load
        ASSERT_EQ(lib.loadBitsyncSetup(0, &setup), kRt63CallOk);  // at 100 ms
        int wrong = 0;
        // The first status read happens at 200 ms. The loop stops at the first wrong reading, so
        // each case reports at most one failure.
        for (int t = 200; t <= 10000 && !wrong; t += 100) {  // every call moves the clock 100 ms
            const bool dropped = std::any_of(c.drops.begin(), c.drops.end(),
                                             [t](const auto& d) { return t >= d.first && t < d.second; });
            const int32_t status = LockStatus(lib);
            wrong += status != (dropped ? devapi::kRt63LockSearch : devapi::kRt63LockLocked);
            if (wrong) ADD_FAILURE() << c.what << ": lock status " << status << " at " << t << " ms";
        }
    }
}

TEST(Rt63Simulator, ThroughALockDropEsNoFallsAndErrorsCome) {
    SimLibrary lib(kStepped + "LockDropAfterMs=2000\r\nLockDropForMs=1000\r\n");
    ASSERT_EQ(lib.OpenCards(), 2);
    auto setup = ConsoleDefaultSetup();  // 1.024 Mbps
    setup.BerTestingEnabled = 1;
    ASSERT_EQ(lib.loadBitsyncSetup(0, &setup), kRt63CallOk);  // at 100 ms, locked at 200 ms
    auto esNo = [&] {
        char text[18] = "";
        EXPECT_EQ(lib.estimatedEsNo(0, text), kRt63CallOk);
        return std::atof(text);
    };
    auto flags = [&] {
        uint8_t la[3] = {9, 9, 9};
        EXPECT_EQ(lib.linkAnalysisStatus(0, &la[0], &la[1], &la[2]), kRt63CallOk);
        return std::vector<int>(la, la + 3);
    };
    // Each call moves the clock 100 ms; the comments give the time a call sees.
    for (int t = 200; t <= 1700; t += 100) EXPECT_GT(esNo(), 17.0) << t;
    EXPECT_EQ(Errors(lib), 0u);                       // 1800
    EXPECT_EQ(flags(), (std::vector<int>{0, 0, 0}));  // 1900: in sync, never lost it
    // Ten reads cover the whole 2000..2900 ms drop.
    for (int t = 2000; t < 3000; t += 100) EXPECT_LT(esNo(), 1.0) << t;
    uint8_t op[4];
    ASSERT_EQ(lib.operationalStatus(0, &op[0], &op[1], &op[2], &op[3]), kRt63CallOk);  // 3000: over
    EXPECT_EQ(op[1], 1) << "locked again";
    const uint32_t errors = Errors(lib);
    // Over the one-second drop, 1,024,000 bits at the faded Es/No give about 6.7% errors, around
    // 68,600.
    EXPECT_NEAR(errors / 1.024e6, 0.067, 0.005) << "a second of 1.024 Mbps at the faded Es/No";
    EXPECT_EQ(flags(), (std::vector<int>{0, 1, 0})) << "in sync again, the loss remembered";
    for (int i = 0; i < 10; ++i) EXPECT_GT(esNo(), 17.0);
    EXPECT_EQ(Errors(lib), errors) << "a clean link again";
}

TEST(Rt63Simulator, ADropBetweenTwoReadsIsStillSeen) {
    SimLibrary lib(kStepped + "LockDropAfterMs=1000\r\nLockDropForMs=300\r\n");
    ASSERT_EQ(lib.OpenCards(), 2);
    auto setup = ConsoleDefaultSetup();
    setup.BerTestingEnabled = 1;
    ASSERT_EQ(lib.loadBitsyncSetup(0, &setup), kRt63CallOk);
    for (int t = 200; t < 1000; t += 100) ASSERT_EQ(LockStatus(lib), devapi::kRt63LockLocked) << t;
    // The whole 1000..1300 ms drop passes while only rate reads are made. The link-analysis read
    // at 1500 ms must still report the loss, and 0.3 s × 1.024e6 = 307,200 bits is the base for
    // the error ratio.
    for (int i = 0; i < 5; ++i) {  // 1000..1400 ms: calls that read no link analysis
        int32_t rate = 0;
        ASSERT_EQ(lib.programmedBitRate(0, &rate), kRt63CallOk);
    }
    uint8_t la[3] = {};
    ASSERT_EQ(lib.linkAnalysisStatus(0, &la[0], &la[1], &la[2]), kRt63CallOk);
    EXPECT_EQ(la[1], 1);
    EXPECT_NEAR(Errors(lib) / (0.3 * 1.024e6), 0.067, 0.005);
}
