// progrt63class: binding, card inventory, wrappers and simulated values.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "TestSupport.h"
#include "rt63/progrt63class.h"

using namespace rt63;
using namespace rt63test;

namespace {

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { Fake().Reset(); }
    StartupFolder folder;
};

// Binding i must carry export name i, so the two tables line up index by index. Its failure text
// is "Function " plus that name, with "Cb" appended only for the three FSP exports named here. For
// example, Rt63ApiGetBsEnableFspOption gives "Function Rt63ApiGetBsEnableFspOptionCb", the prefix
// the "no fsp option" load case below expects.
TEST_F(ModelTest, BindingOrderAndFailureTextsFollowTheExportTable) {
    for (int i = 0; i < devapi::kRt63ExportCount; ++i) {
        const std::string name = kRt63Bindings[i].name;
        EXPECT_EQ(name, devapi::kRt63ExportNames[i]);
        const bool cb = name == "Rt63ApiGetBsEnableFspOption" || name == "Rt63ApiEnableBsFspSigQualMode" ||
                        name == "Rt63ApiDisableBsFspSigQualMode";
        EXPECT_EQ(kRt63Bindings[i].failureText, "Function " + name + (cb ? "Cb" : "")) << name;
    }
}

// One load-failure scenario: the library path to open, and the text the load reason must start and
// end with.
struct LoadFailure {
    const char* label;
    std::string path;
    std::string reasonStart;
    std::string reasonEnd;
};

// For each failed load, the model reports no library and a reason with the expected start and end.
// It shows exactly one new "FATAL ERROR" box and logs the same text under code 255. It then has no
// cards, is not in simulate mode, and fails every device read.
TEST_F(ModelTest, LoadFailuresGiveTheReasonBoxAndLogLineAndLeaveNoCards) {
    // A file that exists but is not a shared library, used by the "broken" case.
    WriteFile(folder.File("junk.so"), "this is not a library");
    const std::vector<LoadFailure> cases = {
        {"absent", folder.File("RT63DLL.so"), "The DLL " + folder.File("RT63DLL.so"),
         " Does NOT exist.  Ensure It exists!!"},
        {"broken", folder.File("junk.so"), "The DLL " + folder.File("junk.so") + " didn't load. ", ""},
        {"no fsp count", FakeDll("no-fsp"), "Function Rt63ApiGetBsFspCount for the DLL " + FakeDll("no-fsp"),
         " didn't load"},
        {"no fsp option", FakeDll("no-fsp-option"),
         "Function Rt63ApiGetBsEnableFspOptionCb for the DLL " + FakeDll("no-fsp-option"), " didn't load"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // All four cases share one folder, so boxes pile up; each case checks only the one it
        // added.
        const size_t boxesBefore = folder.Boxes().size();
        progrt63class model(c.path);
        EXPECT_FALSE(model.DllLoaded());
        const std::string& reason = model.LoadReason();
        // rfind with position 0 only matches at the start, so this is a starts-with test.
        EXPECT_EQ(reason.rfind(c.reasonStart, 0), 0u) << reason;
        // An ends-with test; the empty end of the "broken" case matches any reason.
        EXPECT_TRUE(reason.size() >= c.reasonEnd.size() &&
                    reason.compare(reason.size() - c.reasonEnd.size(), c.reasonEnd.size(), c.reasonEnd) == 0)
            << reason;
        ASSERT_EQ(folder.Boxes().size(), boxesBefore + 1);
        EXPECT_EQ(folder.Boxes().back().text, "RT63 DLL FAILED TO LOAD " + reason);
        EXPECT_EQ(folder.Boxes().back().caption, "FATAL ERROR");
        EXPECT_TRUE(folder.LogHas("RT63 DLL FAILED TO LOAD " + reason, 255));
        EXPECT_EQ(model.CardCount(), 0);
        EXPECT_FALSE(model.Simulate());
        int32_t status = 9;
        EXPECT_FALSE(model.GetBitsyncStatus(0, status));
        EXPECT_FALSE(model.GetBIT(0));
    }
    EXPECT_TRUE(folder.LogHas("RT63 DLL not loaded", 255));
    // The alarm (buzz, pause, buzz), 10 ms of silence, then the two-tone.
    const std::vector<unsigned> expected = {100, 250, 0, 100, 250, 0, 800, 700};
    // The recorder keeps only frequencies, and other sounds may come before or after, so the
    // sequence is searched for anywhere in the list.
    ASSERT_GE(folder.Tones().size(), expected.size());
    EXPECT_TRUE(std::search(folder.Tones().begin(), folder.Tones().end(), expected.begin(), expected.end()) !=
                folder.Tones().end());
}

// With six cards scripted, the model keeps the first four and logs both the count found and the
// limit under code 0.
TEST_F(ModelTest, OpenApiServesAtMostFourCards) {
    Fake().cardCount = 6;
    progrt63class model(FakeDll());
    ASSERT_TRUE(model.DllLoaded());
    EXPECT_EQ(model.LoadReason(), "NO ERROR");
    EXPECT_EQ(model.CardCount(), 4);
    EXPECT_FALSE(model.Simulate());
    EXPECT_TRUE(folder.LogHas("Found 6 in the machine.", 0));
    EXPECT_TRUE(folder.LogHas(" Can only handle the first 4 cards.", 0));
    EXPECT_TRUE(model.CardInfo(3).hasBitsync);
    EXPECT_EQ(model.CardInfo(1).cardValue2, 41);
    EXPECT_TRUE(model.ExtendedInputs(0));
    EXPECT_FALSE(model.ExtendedInputs(2));  // the library answered 3
}

// When no card is found, the model switches to simulate mode with three simulated cards, each with
// a bitsync and a zero cardValue2.
TEST_F(ModelTest, NoCardsGivesThreeSimulatedCards) {
    Fake().cardCount = 0;
    progrt63class model(FakeDll());
    EXPECT_EQ(model.CardCount(), 3);
    EXPECT_TRUE(model.Simulate());
    EXPECT_TRUE(model.NoCards());
    EXPECT_TRUE(folder.LogHas("Found 0 in the machine.", 0));
    EXPECT_TRUE(folder.LogHas("No cards found.  Setting to SIMULATE mode with Bitsyncs", 1));
    for (int card = 0; card < 3; ++card) {
        EXPECT_TRUE(model.CardInfo(card).hasBitsync);
        EXPECT_EQ(model.CardInfo(card).cardValue2, 0);
    }
    // A re-open (the operator's switch) never leaves simulate mode on its own.
    model.CloseApi();
    model.OpenApi();
    EXPECT_TRUE(model.Simulate());
    EXPECT_EQ(model.CardCount(), 3);
}

// Live reads pass through to the library and fill Status. With failAll set, they return false and
// leave the earlier fields as they were.
TEST_F(ModelTest, LiveWrappersPassThroughAndFailuresKeepFields) {
    progrt63class model(FakeDll());
    EXPECT_TRUE(model.GetBitsyncOptions(0));
    EXPECT_TRUE(model.GetBIT(0));
    EXPECT_TRUE(model.GetLinkAnalysisBitCount(0));
    EXPECT_TRUE(model.GetLinkAnalysisErrorCount(0));
    // Works from the bit and error counts just read; the bit count here is 1000, as checked again
    // at the end.
    model.ComputeBitErrorRate(0);
    Rt63BitsyncStatus s = model.Status(0);
    EXPECT_EQ(s.optionA, 7);
    EXPECT_EQ(s.bit[0], 0x81);
    EXPECT_EQ(s.bit[2], 171);
    EXPECT_DOUBLE_EQ(s.bitErrorRate, 0.004);

    // The lock status goes in as the last one read and comes back even from a failed call.
    model.SetLastBitsyncStatus(0, 4);
    Fake().lockStatus = 3;
    Fake().failAll = 1;
    int32_t lock = -1;
    EXPECT_FALSE(model.GetBitsyncStatus(0, lock));
    // The fake saw 4 as its input, the value set as the last status above.
    EXPECT_EQ(Fake().lastStatusInput.load(), 4);
    EXPECT_EQ(lock, 3);
    // The value the failed call returned (3) replaces both the caller's variable and the stored
    // last status.
    EXPECT_EQ(model.LastBitsyncStatus(0), 3);

    // optionA changes in the fake, but the failed call must not copy 99 into Status.
    Fake().optionA = 99;
    EXPECT_FALSE(model.GetBitsyncOptions(0));
    EXPECT_FALSE(model.GetLinkAnalysisBitCount(0));
    EXPECT_EQ(model.Status(0).optionA, 7);
    EXPECT_EQ(model.Status(0).linkAnalysisBitCount, 1000u);
}

// With a bit count of zero, the rate is forced to 0.0, so the 0.5 already held and the 5 errors
// count for nothing.
TEST_F(ModelTest, BitErrorRateIsZeroWithoutBits) {
    progrt63class model(FakeDll());
    Rt63BitsyncStatus s;
    s.linkAnalysisErrorCount = 5;
    s.linkAnalysisBitCount = 0;
    s.bitErrorRate = 0.5;
    model.SetStatus(1, s);
    model.ComputeBitErrorRate(1);
    EXPECT_EQ(model.Status(1).bitErrorRate, 0.0);
}

// One text-reading case: the string the fake returns, whether the read should succeed, and the
// value the field should hold afterwards.
struct TextCase {
    const char* text;
    bool ok;
    double value;  // expected field afterwards
};

// Every text must parse completely. "1.5e3" gives 1500 and the empty text counts as success with
// 0.0. "junk" fails, and so does "12.5dB" because of its trailing letters; each failure keeps the
// field at -7.
TEST_F(ModelTest, TextValuesParseOrLogAndKeepTheField) {
    progrt63class model(FakeDll());
    const double before = -7.0;
    const std::vector<TextCase> cases = {{"1.5e3", true, 1500.0},
                                         {"", true, 0.0},
                                         {"junk", false, before},
                                         {"12.5dB", false, before},
                                         {"-3.25", true, -3.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Rt63BitsyncStatus s;
        s.offsetFrequency = s.signalVoltage = s.estimatedEsNo = before;
        model.SetStatus(0, s);
        {
            // The three text strings in the fake are set under its text mutex.
            std::lock_guard lock(Fake().textGuard);
            Fake().offsetText = Fake().voltageText = Fake().esNoText = c.text;
        }
        EXPECT_EQ(model.GetGetOffsetFrequency(0), c.ok);
        EXPECT_EQ(model.GetSignalVoltage(0), c.ok);
        EXPECT_EQ(model.GetEstimatedEsNo(0), c.ok);
        const Rt63BitsyncStatus after = model.Status(0);
        EXPECT_DOUBLE_EQ(after.offsetFrequency, c.value);
        EXPECT_DOUBLE_EQ(after.signalVoltage, c.value);
        EXPECT_DOUBLE_EQ(after.estimatedEsNo, c.value);
    }
    // Each failing text read logs its own line under code 0, with the double space as written.
    EXPECT_TRUE(folder.LogHas("progrt63unit.GetGetOffsetFrequency  failed", 0));
    EXPECT_TRUE(folder.LogHas("progrt63unit.GetSignalVoltage  failed", 0));
    EXPECT_TRUE(folder.LogHas("progrt63unit.GetEstimatedEsNo  failed", 0));
}

// In simulate mode, lock status only ever comes back as 1 or 2, and both show up within 2000
// reads. IRIG status reads 1, the IRIG time is more than one day of seconds, and loading a setup
// succeeds. The fake's call counter does not move, so no call reaches the library.
TEST_F(ModelTest, SimulatedStatusIsOnlySearchOrLockAndMakesNoDeviceCall) {
    progrt63class model(FakeDll());
    model.SetSimulate(true);
    const int callsBefore = Fake().calls.load();
    std::set<int32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        int32_t lock = -1;
        ASSERT_TRUE(model.GetBitsyncStatus(0, lock));
        seen.insert(lock);
    }
    EXPECT_EQ(seen, (std::set<int32_t>{1, 2}));
    int32_t irig = 0;
    double now = 0;
    EXPECT_TRUE(model.GetIrigStatus(0, irig));
    EXPECT_EQ(irig, 1);
    EXPECT_TRUE(model.GetIrigNowtime(0, now));
    EXPECT_GT(now, 86400.0);
    EXPECT_TRUE(model.LoadBitsyncSetup(0, model.Setup(0)));
    EXPECT_EQ(Fake().calls.load(), callsBefore);
}

// In simulate mode, reads succeed but change nothing until BER testing is enabled; from then on,
// each read fills invented values within fixed bounds.
TEST_F(ModelTest, SimulatedLinkValuesOnlyWhileBerTesting) {
    progrt63class model(FakeDll());
    model.SetSimulate(true);
    // These markers fail the BER-on checks below (bit[0] 0x11 lacks the 0x22 bits, and -1 is below
    // 200000), so kept markers show that no read wrote.
    Rt63BitsyncStatus marked;
    marked.bit[0] = 0x11;
    marked.offsetFrequency = -1;
    marked.estimatedEsNo = -1;
    marked.operationalStatus[0] = 9;
    marked.linkAnalysisStatus[1] = 9;
    model.SetStatus(0, marked);
    auto readAll = [&] {
        EXPECT_TRUE(model.GetBIT(0));
        EXPECT_TRUE(model.GetGetOffsetFrequency(0));
        EXPECT_TRUE(model.GetSignalVoltage(0));
        EXPECT_TRUE(model.GetEstimatedEsNo(0));
        EXPECT_TRUE(model.GetBitSyncOperationalStatus(0));
        EXPECT_TRUE(model.GetLinkAnalysisOperationalStatus(0));
    };
    readAll();
    Rt63BitsyncStatus kept = model.Status(0);
    EXPECT_EQ(kept.bit[0], 0x11);
    EXPECT_EQ(kept.offsetFrequency, -1);
    EXPECT_EQ(kept.operationalStatus[0], 9);
    EXPECT_EQ(kept.linkAnalysisStatus[1], 9);

    model.EditSetup(0, [](Rt63BitsyncSetup& s) { s.BerTestingEnabled = 1; });
    for (int i = 0; i < 200; ++i) {
        readAll();
        const Rt63BitsyncStatus s = model.Status(0);
        // Each mask checks only that the listed bits are set; the other bits may change from read
        // to read.
        ASSERT_EQ(s.bit[0] & 0x22, 0x22);
        ASSERT_EQ(s.bit[1] & 0xE1, 0xE1);
        ASSERT_EQ(s.bit[2], 255);
        ASSERT_EQ(s.bit[3] & 0xA1, 0xA1);
        ASSERT_EQ(s.bit[4] & 0xC0, 0xC0);
        ASSERT_GE(s.offsetFrequency, 200000.0);
        ASSERT_LE(s.offsetFrequency, 200005.0);
        ASSERT_LE(s.signalVoltage, 5.0);
        ASSERT_LE(s.estimatedEsNo, 25.0);
        // A remainder of zero means the simulated EsNo is always a whole number.
        ASSERT_EQ(std::fmod(s.estimatedEsNo, 1.0), 0.0);
        ASSERT_LE(s.operationalStatus[0], 1);
        ASSERT_LE(s.linkAnalysisStatus[1], 1);
    }
}

// CloseApi is not called while the model lives, and exactly once when it is destroyed.
TEST_F(ModelTest, CloseApiCalledOnceAtDestruction) {
    {
        progrt63class model(FakeDll());
        EXPECT_EQ(Fake().closeCalls.load(), 0);
    }
    EXPECT_EQ(Fake().closeCalls.load(), 1);
}

}  // namespace
