/*
 * Checks the bitsync channel model at three levels: defaults and pure rules with no library at
 * all, channels of a card model opened on the recording fake library (the tests then look at what
 * the fake received), and a channel with an empty function table, whose calls must all fail. The
 * device tests set the fake's state before building the model, because the model reads the
 * inventory when it is constructed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Rt61TestSupport.h"
#include "rt61/Rt61BitsyncRules.h"
#include "rt61/progrt61class.h"

using namespace rt61;

TEST(BitsyncDefaults, FreshChannelsCarryTheConsoleDefaults) {
    // An empty function table and a bare state are enough to construct a channel, so defaults are
    // checked without any library; the channel built with (0, 0) gets half the bit rate of the one
    // built with (1, 1).
    Rt61FunctionTable none;
    console::CardModelState state;
    progrt61bitsyncclass ch1(1, 1, none, state);
    EXPECT_EQ(ch1.setup.Bitrate, 2000000);
    EXPECT_EQ(ch1.setup.LoopBw, 3);
    EXPECT_EQ(ch1.setup.BertPatternSelect, 11);
    EXPECT_EQ(ch1.setup.BertUserPatLengthMinus1 + 1, 32);
    EXPECT_EQ(UserPattern(ch1.setup), 0xFE6B2840u);
    EXPECT_EQ(ch1.setup.BertEnable, 0);
    EXPECT_EQ(progrt61bitsyncclass(0, 0, none, state).setup.Bitrate, 1000000);
}

// Input and output codes of 15 and above go out raised by 49 and the tape code by 48 (15 becomes
// 64 and 63, 26 becomes 75 and 74), while 0 and 14 pass unchanged.
TEST(BitsyncRules, CodeTranslationShiftsOnlyTheHighCodes) {
    struct Case {
        int32_t in, out, tape, sentIn, sentOut, sentTape;
    } cases[] = {{15, 14, 15, 64, 14, 63}, {0, 0, 0, 0, 0, 0}, {26, 26, 26, 75, 75, 74}, {14, 15, 14, 14, 64, 14}};
    for (const Case& c : cases) {
        devapi::Rt61BitsyncSetup s = DefaultSetup(0);
        s.PcmInputCode = c.in;
        s.PcmOutputCode = c.out;
        s.PcmTapeOutput = c.tape;
        const devapi::Rt61BitsyncSetup sent = TranslateCodes(s);
        EXPECT_EQ(sent.PcmInputCode, c.sentIn) << c.in;
        EXPECT_EQ(sent.PcmOutputCode, c.sentOut) << c.out;
        EXPECT_EQ(sent.PcmTapeOutput, c.sentTape) << c.tape;
    }
}

// Each pair is a rate and its loop band; band edges sit one unit apart (400009 is band 0, 400010
// band 1), rates above 45000000 and negative rates fall to band 0, and codes 15 to 24 halve the
// maximum rate.
TEST(BitsyncRules, LoopBandOfARateAndMaximumRate) {
    const std::pair<int64_t, int32_t> bands[] = {
        {10, 0},       {49, 0},       {50, 0},       {400009, 0},   {400010, 1},  {500000, 1},
        {800010, 2},   {1600099, 2},  {1600100, 3},  {3200100, 4},  {5000099, 4}, {5000100, 5},
        {10000999, 5}, {10001000, 6}, {45000000, 6}, {45000001, 0}, {-5, 0}};
    for (auto [rate, band] : bands) EXPECT_EQ(LoopBandIndex(rate), band) << rate;
    EXPECT_EQ(MaxBitRate(14), 45000000);
    EXPECT_EQ(MaxBitRate(15), 22500000);
    EXPECT_EQ(MaxBitRate(24), 22500000);
    EXPECT_EQ(MaxBitRate(25), 45000000);
}

// Source index 4 means input 0 with the simulator loopback set, and picking another source clears
// that bit; detector index 2 sets BitDm 1 with beta 70, and index 0 clears both.
TEST(BitsyncRules, SourceAndDetectorChoicesMapOntoTheSetup) {
    devapi::Rt61BitsyncSetup s = DefaultSetup(0);
    ApplySourceIndex(s, 4);
    EXPECT_EQ(s.InputSelect, 0);
    EXPECT_EQ(s.Rt70PcmSimLoopback, 1);
    EXPECT_EQ(SourceIndexOf(s), 4);
    ApplySourceIndex(s, 2);
    EXPECT_EQ(s.InputSelect, 2);
    EXPECT_EQ(s.Rt70PcmSimLoopback, 0);
    EXPECT_EQ(SourceIndexOf(s), 2);

    ApplyDetectorIndex(s, 2);
    EXPECT_EQ(s.BitDm, 1);
    EXPECT_EQ(s.RrcFilterBeta, 70);
    s.RrcFilterBeta = 50;  // not a value the panel offers: read as RRC 0.3
    EXPECT_EQ(DetectorIndexOf(s), 1);
    ApplyDetectorIndex(s, 0);
    EXPECT_EQ(s.BitDm, 0);
    EXPECT_EQ(s.RrcFilterBeta, 0);
    EXPECT_EQ(DetectorIndexOf(s), 0);
}

// Members are built in declaration order: the folder becomes current, the fake is copied in as
// RT61DLL.so, then it is held loaded so a test can set its state before constructing a model on
// that path.
class BitsyncDeviceTest : public ::testing::Test {
protected:
    rt61test::StartupFolder folder;
    std::string path = folder.InstallFake();
    rt61test::FakeLibrary fake{path};
};

// The fake sees codes 64 and 63 for card 1, channel 0 while the stored setup keeps 15; a library
// result of 0 makes the apply fail.
TEST_F(BitsyncDeviceTest, ApplySendsTranslatedCopyAndKeepsTheStoredSetup) {
    progrt61class model(path);
    progrt61bitsyncclass& ch = *model.Channel(1, 0);
    ch.setup.PcmInputCode = 15;
    ch.setup.PcmTapeOutput = 15;
    EXPECT_TRUE(ch.ApplySetup());
    EXPECT_EQ(fake->lastSetupCard, 1);
    EXPECT_EQ(fake->lastSetupChannel, 0);
    EXPECT_EQ(fake->lastSetup.PcmInputCode, 64);
    EXPECT_EQ(fake->lastSetup.PcmTapeOutput, 63);
    EXPECT_EQ(ch.setup.PcmInputCode, 15);
    EXPECT_EQ(ch.setupInForce.Bytes[0], 0x5A);  // read back after the sends

    fake->bitsyncResult = 0;
    EXPECT_FALSE(ch.ApplySetup());
}

// The log counts cards and channels from 1, so card 1, channel 1 appears as Card 2 Channel 2.
TEST_F(BitsyncDeviceTest, NotLoadedClearsOnlyWhenTheCardTakesTheSetup) {
    progrt61class model(path);
    progrt61bitsyncclass& ch = *model.Channel(1, 1);
    EXPECT_TRUE(ch.NotLoaded()) << "nothing was sent since the open";
    EXPECT_FALSE(model.SimulatedCards()) << "a library without the simulator export is hardware";
    ASSERT_TRUE(ch.ApplySetup());
    EXPECT_FALSE(ch.NotLoaded());
    const uint64_t before = model.State().Revision();
    ch.SetupEdited();
    EXPECT_TRUE(ch.NotLoaded());
    EXPECT_GT(model.State().Revision(), before);

    fake->bitsyncResult = 0;  // the card refuses
    EXPECT_FALSE(ch.ApplySetup());
    EXPECT_TRUE(ch.NotLoaded());
    const std::string log = folder.LogText();
    const auto at = log.find("RT61 Card 2 Channel 2 setup NOT LOADED: the card library returned 0");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.substr(log.rfind('\n', at) + 1, 8), "000255  ");

    fake->bitsyncResult = 1;
    ASSERT_TRUE(ch.ApplySetup());
    EXPECT_FALSE(ch.NotLoaded());
}

// Channel 0 writes the even GPIO words and channel 1 the odd ones, here 5, 6, 5, 6, leaving the
// other channel's words and the spare field; each loopback bit follows its channel's simulator
// source, so 0x3 becomes 0x2 once channel 0 picks source 1.
TEST_F(BitsyncDeviceTest, ApplyWritesOnlyItsOwnGpioWordsAndLoopbackBit) {
    for (int i = 0; i < 8; ++i) fake->gpio.Words[i] = 100 + i;
    fake->gpio.Spare[1] = 77;
    fake->gpio.LoopbackBits = 0x2 | 0x10;  // channel 1 looped; a bit the console does not own
    progrt61class model(path);

    progrt61bitsyncclass& ch0 = *model.Channel(0, 0);
    ApplySourceIndex(ch0.setup, 4);
    ASSERT_TRUE(ch0.ApplySetup());
    const int32_t expected0[8] = {5, 101, 6, 103, 5, 105, 6, 107};
    EXPECT_EQ(0, std::memcmp(fake->gpio.Words, expected0, sizeof expected0));
    EXPECT_EQ(fake->gpio.LoopbackBits, 0x3);
    EXPECT_EQ(fake->gpio.Spare[1], 77);
    const uint8_t flags[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    EXPECT_EQ(0, std::memcmp(fake->gpio.Flags, flags, 8));
    for (uint8_t e : fake->gpio.Enables) EXPECT_EQ(e, 1);

    ApplySourceIndex(ch0.setup, 1);
    ASSERT_TRUE(ch0.ApplySetup());
    EXPECT_EQ(fake->gpio.LoopbackBits, 0x2);

    for (int i = 0; i < 8; ++i) fake->gpio.Words[i] = 100 + i;
    ASSERT_TRUE(model.Channel(0, 1)->ApplySetup());
    const int32_t expected1[8] = {100, 5, 102, 6, 104, 5, 106, 6};
    EXPECT_EQ(0, std::memcmp(fake->gpio.Words, expected1, sizeof expected1));
    EXPECT_EQ(fake->gpio.LoopbackBits, 0x0);  // channel 1's source is not the simulator
}

// The library answers with a block holding both channels' records; channel 1 keeps only record 1,
// so it sees PatternSync but not record 0's PllLocked.
TEST_F(BitsyncDeviceTest, SignalQualityTakesThisChannelsRecordFromTheBlock) {
    fake->quality.Channel[0].PllLocked = 1;
    fake->quality.Channel[1].PatternSync = 1;
    progrt61class model(path);
    progrt61bitsyncclass& ch1 = *model.Channel(0, 1);
    EXPECT_TRUE(ch1.ReadSignalQuality());
    EXPECT_EQ(ch1.signalQuality.PatternSync, 1);
    EXPECT_EQ(ch1.signalQuality.PllLocked, 0);
}

// With no entry bound each call reports failure and leaves its status record untouched, as the
// kept error count shows.
TEST(BitsyncUnbound, MissingEntriesCountAsFailedCalls) {
    Rt61FunctionTable none;
    console::CardModelState state;
    progrt61bitsyncclass ch(0, 0, none, state);
    ch.bertStatus.ErrorCount = 3;
    EXPECT_FALSE(ch.ApplySetup());
    EXPECT_FALSE(ch.ReadBertStatus());
    EXPECT_FALSE(ch.ReadSignalQuality());
    EXPECT_EQ(ch.bertStatus.ErrorCount, 3);
}
