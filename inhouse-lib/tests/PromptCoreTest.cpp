/*
 * Checks the number-entry core against tables. Each call takes the entered text, a second text,
 * the current value, a maximum, a base and a minimum, and returns whether the entry was accepted.
 * The fixture installs a tone recorder before each test and removes it afterwards, so the tests
 * can see when an entry that was clamped into range sounds the two-tone warning. Further tables
 * cover the exponent-notation parser, number-to-text conversion by base, and the range caption.
 */
#include <gtest/gtest.h>

#include <vector>

#include "inhouse/QelBorPromptsUnit.h"
#include "platform/Sound.h"

namespace {

using inhouse::PromptNumberInRangeCore;
using inhouse::PromptRangeCaption;

using Tones = std::vector<std::pair<unsigned, unsigned>>;
// The warning that a clamped entry must produce: two recorded tones, each pair holding the two
// numbers the recorder received.
const Tones kTwoTone = {{800, 50}, {700, 50}};

class PromptCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Records every tone instead of sounding it. The lambda captures this, so TearDown has to
        // clear the recorder before the fixture is destroyed.
        platform::SetToneRecorder([this](unsigned f, unsigned d) { tones.emplace_back(f, d); });
    }
    void TearDown() override { platform::SetToneRecorder(nullptr); }
    Tones tones;
};

TEST_F(PromptCoreTest, UnsignedEntries) {
    // Each row holds the entry, the starting value, the bounds, the base, the expected return, the
    // value expected afterwards and whether the warning sounds. A rejected entry returns false and
    // leaves the value at 5. An accepted entry outside the bounds is clamped: "3e7" reads as
    // 30000000 and becomes the maximum 20000000, and "0" with a minimum of 10 becomes 10.
    struct Row {
        const char* entered;
        uint32_t value, maximum, minimum;
        int base;
        bool ok;
        uint32_t expected;
        bool warned;
    } rows[] = {
        {"40", 5, 32, 1, 10, true, 32, true},
        {"3e7", 5, 20000000, 10, 10, true, 20000000, true},
        {"1.5e6", 5, 20000000, 10, 10, true, 1500000, false},
        {"0x1F", 5, 100, 0, 10, true, 31, false},
        {"12abc", 5, 100, 0, 10, false, 5, false},
        {"", 5, 100, 0, 10, true, 0, false},  // empty reads as 0
        {"0", 5, 100, 10, 10, true, 10, true},
        {"7", 5, 1, 32, 10, true, 7, false},  // bounds in either order
        {"40", 5, 1, 32, 10, true, 32, true},
        {"10", 5, 100, 0, 16, true, 16, false},  // base-16 panel
        {"FE", 5, 100, 0, 16, true, 0, false},   // holds an E: exponent notation, F reads as 0
        {"1e12", 5, 4294967295u, 0, 10, true, 4294967295u, false},
        {"1e400", 5, 100, 50, 10, true, 50, true},  // power not computable: 0, then clamped
        {"1e300", 5, 100, 50, 10, true, 100, true},
        {"-5", 5, 100, 0, 10, false, 5, false},
        {"0xZZ", 5, 100, 0, 10, false, 5, false},
        {"99999999999", 5, 100, 0, 10, false, 5, false},
    };
    for (const auto& r : rows) {
        // Cleared for each row, so each tone check sees only that row's call.
        tones.clear();
        uint32_t v = r.value;
        EXPECT_EQ(PromptNumberInRangeCore(r.entered, "5", v, r.maximum, r.base, r.minimum), r.ok) << r.entered;
        EXPECT_EQ(v, r.expected) << r.entered;
        EXPECT_EQ(tones, r.warned ? kTwoTone : Tones{}) << r.entered;
    }
}

TEST_F(PromptCoreTest, UnchangedTextStillGoesThroughTheRangeTest) {
    // The second argument matches the entry, yet 50 is still clamped to 32 with the warning. A
    // value already in range, such as 7, stays as it is and makes no sound.
    uint32_t v = 50;  // outside 1..32, as left by an older setup
    EXPECT_TRUE(PromptNumberInRangeCore("50", "50", v, 32, 10, 1));
    EXPECT_EQ(v, 32u);
    EXPECT_EQ(tones, kTwoTone);
    tones.clear();
    v = 7;
    EXPECT_TRUE(PromptNumberInRangeCore("7", "7", v, 32, 10, 1));
    EXPECT_EQ(v, 7u);
    EXPECT_TRUE(tones.empty());
}

// For signed values, "0xFFFFFFFF" does not fit an int32_t, so it is rejected and the value stays
// 3. "2.5e0" truncates to 2, and "-1e12" is clamped to the minimum -10 with the warning.
TEST_F(PromptCoreTest, SignedEntries) {
    struct Row {
        const char* entered;
        int32_t maximum, minimum;
        bool ok;
        int32_t expected;
        bool warned;
    } rows[] = {
        {"-5", 10, -10, true, -5, false},         {"-50", 10, -10, true, -10, true},
        {"-1e12", 10, -10, true, -10, true},      {"0x7FFFFFFF", INT32_MAX, 0, true, INT32_MAX, false},
        {"0xFFFFFFFF", 10, -10, false, 3, false}, {"2.5e0", 10, -10, true, 2, false},
        {"x", 10, -10, false, 3, false},
    };
    for (const auto& r : rows) {
        tones.clear();
        int32_t v = 3;
        EXPECT_EQ(PromptNumberInRangeCore(r.entered, "3", v, r.maximum, 10, r.minimum), r.ok) << r.entered;
        EXPECT_EQ(v, r.expected) << r.entered;
        EXPECT_EQ(tones, r.warned ? kTwoTone : Tones{}) << r.entered;
    }
}

// The parser answers only for text that holds an e or E: "12" and "" return false and leave the
// value at -99. A missing mantissa reads as 0 ("e5"), a missing exponent as a power of 0 ("1e"
// gives 1), trailing characters are ignored, and a power too large to compute gives 0.
TEST(ParseExponentNotationTest, Table) {
    struct Row {
        const char* text;
        bool ok;
        int64_t value;
    } rows[] = {
        {"1.5e6", true, 1500000}, {"2E3", true, 2000}, {"e5", true, 0}, {"1e", true, 1},    {"1.5e6x", true, 1500000},
        {"2.5e0", true, 2},       {"1e400", true, 0},  {"FE", true, 0}, {"12", false, -99}, {"", false, -99},
    };
    for (const auto& r : rows) {
        int64_t v = -99;
        EXPECT_EQ(ParseExponentNotation(r.text, v), r.ok) << r.text;
        EXPECT_EQ(v, r.value) << r.text;
    }
}

// An unsupported base such as 7 falls back to decimal, giving "42". Negative values in base 16
// appear as 32-bit two's complement (-5 gives FFFFFFFB), while decimal keeps the sign.
TEST(NumberTextTest, Table) {
    struct Row {
        int base;
        int64_t value;
        const char* text;
    } rows[] = {
        {16, 42, "2A"},
        {8, 42, "52"},
        {2, 42, "101010"},
        {10, 42, "42"},
        {16, 0, "0"},
        {8, 0, "0"},
        {2, 0, "0"},
        {10, 0, "0"},
        {7, 42, "42"},
        {10, -5, "-5"},
        {16, -5, "FFFFFFFB"},
        {10, 4294967295, "4294967295"},
        {16, 0x80000000, "80000000"},
    };
    for (const auto& r : rows) EXPECT_EQ(NumberText(r.base, r.value), r.text) << r.base << "/" << r.value;
}

// In base 16 the caption uses 0x and eight digits, so 32 shows as 0x00000020.
TEST(PromptRangeCaptionTest, MinimumFirst) {
    EXPECT_EQ(PromptRangeCaption(10, 20000000, 10), "Input Range 10 - 20000000");
    EXPECT_EQ(PromptRangeCaption(1, 32, 16), "Input Range 0x00000001 - 0x00000020");
    EXPECT_EQ(PromptRangeCaption(-10, 10, 10), "Input Range -10 - 10");
}

}  // namespace
