// Name tables, the bit-rate rules and one "BITSYNC_" section of a setup file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "TestSupport.h"
#include "inhouse/QelBorFilesUnit.h"
#include "inhouse/SettingsText.h"
#include "rt63/Rt63Vocabulary.h"

using namespace rt63;
using namespace rt63test;

namespace {

// The index steps up just past each band edge: 400010→1, 800010→2, 1600100→3, 3200100→4,
// 5000100→5, 10001000→6. It holds 6 up to 45000000, while rates above that, and negative rates,
// give 0.
TEST(Vocabulary, MaxLoopBandwidthIndexAtTheBandEdges) {
    const std::vector<std::pair<int64_t, int>> cases = {
        {49, 0},       {50, 0},       {400009, 0},   {400010, 1},   {800009, 1},   {800010, 2},
        {1600099, 2},  {1600100, 3},  {3200099, 3},  {3200100, 4},  {5000099, 4},  {5000100, 5},
        {10000999, 5}, {10001000, 6}, {12500000, 6}, {45000000, 6}, {45000001, 0}, {-5, 0}};
    for (auto [rate, index] : cases) EXPECT_EQ(MaxLoopBandwidthIndex(rate), index) << rate;
}

// The maximum rate depends on both model and input code. For example, model 0 allows 25000000 with
// code 0 but 12500000 with code 3, while model 1 code 5 allows 5000000.
TEST(Vocabulary, MaxBitRateByModelAndCode) {
    struct Case {
        int32_t model, code, max;
    };
    const std::vector<Case> cases = {{0, 0, 25000000}, {0, 3, 12500000}, {3, 11, 12500000}, {1, 0, 10000000},
                                     {1, 5, 5000000},  {2, 4, 5000000},  {6, 2, 10000000},  {0, 12, 25000000}};
    for (const auto& c : cases) {
        Rt63BitsyncSetup s = DefaultBitsyncSetup(0);
        s.Model = c.model;
        s.InputCode = c.code;
        EXPECT_EQ(MaxBitRate(s), c.max) << c.model << "/" << c.code;
    }
}

// Rates are shown in Mbps with trailing zeros trimmed, keeping at least one decimal: 10000000
// gives "10.0", 1234567 keeps all six digits, and 10 gives "0.00001".
TEST(Vocabulary, BitRateText) {
    const std::vector<std::pair<int64_t, std::string>> cases = {{1024000, "1.024 Mbps"}, {10000000, "10.0 Mbps"},
                                                                {10, "0.00001 Mbps"},    {12500000, "12.5 Mbps"},
                                                                {45000000, "45.0 Mbps"}, {1234567, "1.234567 Mbps"}};
    for (const auto& [rate, text] : cases) EXPECT_EQ(BitRateText(rate), text) << rate;
}

// Card 0's defaults turn Quick React on and card 2's leave it off. A name lookup gives the table
// index, and a name that matches nothing (here a case mismatch) gives 0. Index 8 of the
// narrow-loop table gives an empty name.
TEST(Vocabulary, DefaultsAndNameLookUp) {
    const Rt63BitsyncSetup s = DefaultBitsyncSetup(0);
    EXPECT_EQ(s.InputSource, 1);
    EXPECT_EQ(s.BitRate, 1024000);
    EXPECT_EQ(s.LoopBandwidth, 2);
    EXPECT_EQ(s.BitDecisionDetector, 1);
    EXPECT_EQ(s.QuickReactMode, 1);
    EXPECT_EQ(DefaultBitsyncSetup(2).QuickReactMode, 0);
    EXPECT_EQ(LookUpName(kInputCodeNames, kInputCodeCount, "INV_RNRZ9"), 31);
    EXPECT_EQ(LookUpName(kInputCodeNames, kInputCodeCount, "nrzm"), 0);  // case-sensitive
    EXPECT_EQ(LookUpName(kInputSourceStored, kInputSourceCount, "SE_INPUT 7 ( J1-35)"), 6);
    EXPECT_EQ(TableName(kNarrowLoopNames, kNarrowLoopCount, 8), "");
}

// held 0 sends 0 and stores 1. Every other held value n ≥ 1 sends n-1 and keeps n, so 3 sends 2
// and 8 sends 7. held -1 sends 0 and keeps -1.
TEST(Vocabulary, AlternateLoopBandwidthShift) {
    struct Case {
        int32_t held, sent, after;
    };
    for (const Case c : {Case{-1, 0, -1}, Case{0, 0, 1}, Case{1, 0, 1}, Case{3, 2, 3}, Case{8, 7, 8}}) {
        const LoopBandwidthShift shift = ShiftLoopBandwidth(c.held);
        EXPECT_EQ(shift.sent, c.sent) << c.held;
        EXPECT_EQ(shift.stored, c.after) << c.held;
    }
}

// Writes one section the way a save builds it, then reads it back through the file reader.
class SectionTest : public ::testing::Test {
protected:
    StartupFolder folder;
    std::string file = folder.File("T.RT60P");
    // Built the way a save builds it, then written as a file.
    void Write(const Rt63BitsyncSetup& s) {
        inhouse::inifile::SettingsText text;
        EXPECT_TRUE(WriteBitsyncSection(text, "BITSYNC_0", s));
        WriteFile(file, text.Text());
    }
    Rt63BitsyncSetup RoundTrip(const Rt63BitsyncSetup& s) {
        Write(s);
        Rt63BitsyncSetup back = DefaultBitsyncSetup(0);
        back.LoopBandwidth = 77;  // shows whether the key was read at all
        EXPECT_TRUE(ReadBitsyncSection(file, "BITSYNC_0", back));
        return back;
    }
};

// The expected text is exact, CRLF line endings and key order included. The default loop index 2
// is written as "0.5" for this model, and BerTestingEnabled is written as YES.
TEST_F(SectionTest, WritesEveryKeyInOrder) {
    Rt63BitsyncSetup s = DefaultBitsyncSetup(0);
    s.BerTestingEnabled = 1;
    Write(s);
    EXPECT_EQ(ReadFile(file),
              "[BITSYNC_0]\r\nModel=RT60_20\r\nInputSource=SIMULATOR (J1-9)\r\nInputCode=NRZL\r\nOutputCode=NRZL\r\n"
              "LoopBandwidth=0.5\r\nBitRate=1024000\r\nBitDecisionDetector=YES\r\nStartupAutoTestEnabled=YES\r\n"
              "Pattern15Bit=YES\r\nNrzlDcOutputDisabledAtSymbolUnlock=NO\r\nNrzlDcOutputDisabledAtEsNo5Db=NO\r\n"
              "PcmEncoderOutputDisabledAtSymbolUnlock=NO\r\nPcmEncoderOutputDisabledAtEsNo5Db=NO\r\n"
              "BerTestingEnabled=YES\r\nExtBerMode=NO\r\nKnownErrorMode=NO\r\nQuickReactMode=YES\r\n"
              "Do90DegClkOut=NO\r\n");
}

// memcmp compares the whole struct: every field must come back as written, except
// BerTestingEnabled, which the reader clears to 0.
TEST_F(SectionTest, RoundTripsAndBerTestingComesBackCleared) {
    Rt63BitsyncSetup s = DefaultBitsyncSetup(0);
    s.Model = 4;
    s.InputSource = 10;
    s.InputCode = 29;
    s.OutputCode = 18;
    s.LoopBandwidth = 7;
    s.BitRate = 45000000;
    s.BitDecisionDetector = 0;
    s.PcmEncoderOutputDisabledAtEsNo5Db = 1;
    s.BerTestingEnabled = 1;
    s.KnownErrorMode = 1;
    s.Do90DegClkOut = 1;
    Rt63BitsyncSetup expected = s;
    expected.BerTestingEnabled = 0;
    const Rt63BitsyncSetup back = RoundTrip(s);
    EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
}

// The written loop text depends on the model. Model 2 writes 16 as "3.0" and model 0 writes 8 as
// "8". Model 1 writes 12 as "-1", which reads back -1. Model 6 writes no key at all, so the read
// leaves the 77 marker.
TEST_F(SectionTest, LoopBandwidthDependsOnTheModel) {
    struct Case {
        int32_t model, loop;
        const char* written;  // nullptr: no key
        int32_t readBack;
    };
    const std::vector<Case> cases = {{2, 16, "3.0", 16}, {3, 0, "0.1", 0},  {0, -1, "-1", -1},  {0, 8, "8", 8},
                                     {5, 3, "0.2", 3},   {1, 12, "-1", -1}, {6, 4, nullptr, 77}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.model << " loop " << c.loop);
        std::remove(file.c_str());
        Rt63BitsyncSetup s = DefaultBitsyncSetup(0);
        s.Model = c.model;
        s.LoopBandwidth = c.loop;
        const Rt63BitsyncSetup back = RoundTrip(s);
        std::string text;
        const bool present = ReadIniString(file, "BITSYNC_0", "LoopBandwidth", text);
        EXPECT_EQ(present, c.written != nullptr);
        if (c.written) {
            EXPECT_EQ(text, c.written);
        }
        EXPECT_EQ(back.LoopBandwidth, c.readBack);
    }
}

// In BITSYNC_0, an unknown name reads as 0, an empty name reads as index 12, and absent keys leave
// their fields. In BITSYNC_1, "Ov3300W" reads as model 3, and "12x" is rejected, so the rate keeps
// its default.
TEST_F(SectionTest, UnknownAndMissingNames) {
    WriteFile(file, "[BITSYNC_0]\r\nInputCode=XYZ\r\nInputSource=\r\n[BITSYNC_1]\r\nModel=Ov3300W\r\nBitRate=12x\r\n");
    Rt63BitsyncSetup s = DefaultBitsyncSetup(0);
    s.InputCode = 7;
    s.OutputCode = 5;
    ReadBitsyncSection(file, "BITSYNC_0", s);
    EXPECT_EQ(s.InputCode, 0);     // "XYZ" is in no table
    EXPECT_EQ(s.InputSource, 12);  // the empty stored name of AUX_INPUT
    EXPECT_EQ(s.OutputCode, 5);    // absent key
    Rt63BitsyncSetup t = DefaultBitsyncSetup(0);
    t.InputCode = 7;
    ReadBitsyncSection(file, "BITSYNC_1", t);
    EXPECT_EQ(t.Model, 3);
    EXPECT_EQ(t.InputCode, 7);
    EXPECT_EQ(t.BitRate, 1024000);  // junk leaves the rate
}

// The text is preset to "x", so an empty result proves the key is present with an empty value;
// index 12 still reads back as 12.
TEST_F(SectionTest, InputSourceTwelveIsStoredEmpty) {
    Rt63BitsyncSetup s = DefaultBitsyncSetup(0);
    s.InputSource = 12;
    const Rt63BitsyncSetup back = RoundTrip(s);
    std::string text = "x";
    EXPECT_TRUE(ReadIniString(file, "BITSYNC_0", "InputSource", text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(back.InputSource, 12);
}

}  // namespace
