/*
 * Table tests for the text-to-number parsers. Each parser returns success and writes its result
 * through an out parameter. Every row sets the output to 777 first and then checks its final
 * value, so each row also fixes what is stored on failure. That is the digits read before any junk
 * (12 for 12abc), or 0 when the number is out of range, negative or has no digits.
 */
#include <gtest/gtest.h>

#include <string>

#include "inhouse/QelBorGenUnit.h"

namespace {

// Base 0 picks the base from the prefix, so 0x means hex and a leading 0 means octal (017 gives
// 15). Base 16 also accepts 0x, and bases 1 and 37 are rejected. A leading space or plus is
// allowed but a trailing space is not, and an empty string succeeds with 0.
TEST(ParseUnsignedTest, Table) {
    struct Row {
        const char* text;
        int base;
        bool ok;
        uint32_t value;
    } rows[] = {
        {"", 10, true, 0},
        {"42", 10, true, 42},
        {"12abc", 10, false, 12},
        {"0x1F", 0, true, 31},
        {"017", 0, true, 15},
        {"1F", 16, true, 31},
        {"0x1F", 16, true, 31},
        {"101", 2, true, 5},
        {"4294967295", 10, true, 4294967295u},
        {"4294967296", 10, false, 0},
        {"99999999999999999999999", 10, false, 0},
        {"-1", 10, false, 0},
        {"+7", 10, true, 7},
        {" 7", 10, true, 7},
        {"7 ", 10, false, 7},
        {"abc", 10, false, 0},
        {"0x", 16, false, 0},
        {"10", 1, false, 0},
        {"10", 37, false, 0},
        {"--1", 10, false, 0},
    };
    for (const auto& r : rows) {
        uint32_t v = 777;
        EXPECT_EQ(ParseUnsigned(r.text, v, r.base), r.ok) << r.text;
        EXPECT_EQ(v, r.value) << r.text;
    }
}

// The range is that of int32_t: both limits pass, and one past either end fails with 0 stored.
// Under base 0 a minus sign may come before the 0x prefix.
TEST(ParseSignedTest, Table) {
    struct Row {
        const char* text;
        int base;
        bool ok;
        int32_t value;
    } rows[] = {
        {"", 10, true, 0},
        {"-42", 10, true, -42},
        {"2147483647", 10, true, 2147483647},
        {"-2147483648", 10, true, INT32_MIN},
        {"2147483648", 10, false, 0},
        {"-2147483649", 10, false, 0},
        {"0xFFFFFFFF", 16, false, 0},
        {"-0x10", 0, true, -16},
        {"12x", 10, false, 12},
    };
    for (const auto& r : rows) {
        int32_t v = 777;
        EXPECT_EQ(ParseSigned(r.text, v, r.base), r.ok) << r.text;
        EXPECT_EQ(v, r.value) << r.text;
    }
    int32_t v = 5;
    EXPECT_TRUE(ParseInteger("-17", v));
    EXPECT_EQ(v, -17);
    EXPECT_FALSE(ParseInteger("0x10", v));  // base 10 only
}

// Only finite decimal numbers pass; nan, inf, hex, overflow to infinity and a bare point all fail.
TEST(ParseDoubleTest, Table) {
    struct Row {
        const char* text;
        bool ok;
        double value;
    } rows[] = {
        {"", true, 0},          {"1.5", true, 1.5},   {"1.5e6", true, 1.5e6}, {"2E3", true, 2000},
        {"-0.25", true, -0.25}, {"1.5x", false, 1.5}, {"x", false, 0},        {"nan", false, 0},
        {"inf", false, 0},      {"0x10", false, 0},   {"1e999", false, 0},    {".", false, 0},
    };
    for (const auto& r : rows) {
        double v = 777;
        EXPECT_EQ(ParseDouble(r.text, v), r.ok) << r.text;
        EXPECT_DOUBLE_EQ(v, r.value) << r.text;
    }
}

TEST(ParseTest, EmbeddedNulAndJunkNeverSucceed) {
    // 5 is the length including the NUL. The parse does not stop at the NUL, so 12 followed by 34
    // fails in all three parsers.
    std::string withNul("12\0"
                        "34",
                        5);
    uint32_t u = 0;
    int32_t s = 0;
    double d = 0;
    EXPECT_FALSE(ParseUnsigned(withNul, u, 10));
    EXPECT_FALSE(ParseSigned(withNul, s, 10));
    EXPECT_FALSE(ParseDouble(withNul, d));
    std::string junk;
    // Bytes 1 to 255 in one string, none of which may parse as a number.
    for (int c = 1; c < 256; ++c) junk.push_back(static_cast<char>(c));
    EXPECT_FALSE(ParseUnsigned(junk, u, 0));
    EXPECT_FALSE(ParseDouble(junk, d));
}

}  // namespace
