/*
 * Checks the number and text formatting helpers with tables of exact expected strings, plus two
 * comparisons against reference formatters. FormatFixed's shortcut for whole numbers is held to
 * what FormatFixedByDigits writes for every combination of length and decimals, including invalid
 * negative ones. FormatTimeOfYear is held to a printf-based rebuild over values packed around
 * minute, hour and day boundaries, rounding ties and range limits. The remaining tests pin down
 * edge behaviour: widths of zero or out of range, NaN and infinity, bit indexes outside 0 to 31,
 * and clamping at the integer limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "../QelInternal.h"
#include "inhouse/QelBorGenUnit.h"
#include "inhouse/QelTimersUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"

namespace {

// One row of the 32-bit hex table: the value, the digit count, whether "0x" is put in front, and
// the exact text expected.
struct HexRow {
    uint32_t value;
    int width;
    bool prefix;
    const char* expected;
};

TEST(FormatHexTest, FitsUpperCasesAndPrefixes) {
    const HexRow rows[] = {
        {0x2a, 4, false, "002A"},         {0x12345, 4, false, "1234"},  // most significant digits kept
        {255, 2, true, "0xFF"},           {0, 0, false, ""},            // width 0 cuts everything
        {0xdeadbeef, 0, true, "0x"},      {0xdeadbeef, 8, false, "DEADBEEF"},
        {0xabc, 10, false, "0000000ABC"}, {1, -3, false, "INVALID"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FormatHex(r.value, r.width, r.prefix), r.expected) << r.value << "/" << r.width;
    // A width that is too large gives "INVALID", and the prefix is still put in front of it.
    EXPECT_EQ(FormatHex(1, 100000, false), "INVALID");
    EXPECT_EQ(FormatHex(1, 100000, true), "0xINVALID");
}

TEST(FormatHexTest, SixtyFourBit) {
    struct Row {
        double value;
        int width;
        bool prefix;
        const char* expected;
    } rows[] = {
        {static_cast<double>(0x123456789ULL), 8, false, "0000000123456789"},
        {255, 4, true, "0x0000"},  // the 8 digits fitted: leading ones kept
        {255, 10, false, "00000000FF"},
        {static_cast<double>(0xABCDEF0123456789ULL & ~0x7FFULL), 20, false, "0000ABCDEF0123456000"},
        {-1, 8, false, "FFFFFFFFFFFFFFFF"},
        {18446744073709551616.0, 8, false, "OVERFLOW"},
        {-1e19, 8, false, "OVERFLOW"},
        {std::nan(""), 8, true, "OVERFLOW"},
    };
    // The masked row clears the low 11 bits so that the 64-bit value fits a double's 53-bit
    // significand exactly; -1 comes out as sixteen F digits, while 2^64, -1e19 and NaN give
    // "OVERFLOW".
    for (const auto& r : rows) EXPECT_EQ(FormatHex64(r.value, r.width, r.prefix), r.expected) << r.value;
}

TEST(FormatOctalBinaryTest, Table) {
    EXPECT_EQ(FormatOctal(42, 4, false), "0052");
    EXPECT_EQ(FormatOctal(42, 4, true), "o0052");
    EXPECT_EQ(FormatOctal(0777, 2, false), "77");
    struct Row {
        uint32_t value;
        int width;
        const char* expected;
    } rows[] = {
        {5, 6, "000101"},
        {0x2a, 6, "101010"},
        {0, 3, "000"},
        {0xFFFFFFFF, 32, "11111111111111111111111111111111"},
        {0x80000001, 32, "10000000000000000000000000000001"},
        {1, 0, ""},
    };
    // Width 0 gives an empty string, and width 32 shows every bit, including the top one.
    for (const auto& r : rows) EXPECT_EQ(FormatBinary(r.value, r.width), r.expected) << r.value << "/" << r.width;
}

TEST(NibbleBitsTest, UpperCaseHexOnly) {
    EXPECT_EQ(NibbleBits('0'), "0000");
    EXPECT_EQ(NibbleBits('5'), "0101");
    EXPECT_EQ(NibbleBits('9'), "1001");
    EXPECT_EQ(NibbleBits('A'), "1010");
    EXPECT_EQ(NibbleBits('F'), "1111");
    // Only '0' to '9' and upper-case 'A' to 'F' are decoded; lower-case and other characters give
    // "0000".
    EXPECT_EQ(NibbleBits('a'), "0000");
    EXPECT_EQ(NibbleBits('G'), "0000");
}

// Halves round away from zero (2.5 gives 3, -2.5 gives -3), a result that rounds to zero drops its
// minus sign (-0.001 gives "0.00"), decimals stop at 18, and the maxLength cut comes last, so it
// can cut into the decimals.
TEST(FormatFixedTest, RoundsHalfAwayAndCuts) {
    struct Row {
        double value;
        int maxLength, decimals;
        const char* expected;
    } rows[] = {
        {123.456, 5, 3, "123.4"},  // the cut ignores the decimals
        {123.456, 16, 3, "123.456"},
        {123.456, 16, 0, "123"},
        {2.5, 16, 0, "3"},
        {-2.5, 16, 0, "-3"},
        {0.125, 16, 2, "0.13"},
        {0.005, 16, 2, "0.01"},
        {0.004, 16, 2, "0.00"},
        {-0.001, 16, 2, "0.00"},
        {9.999, 16, 2, "10.00"},
        {0, 16, 0, "0"},
        {1234, 16, 0, "1234"},
        {-42, 16, 0, "-42"},
        {4294967295.0, 16, 0, "4294967295"},
        {1e20, 30, 0, "100000000000000000000"},
        {0.1, 30, 20, "0.100000000000000006"},  // 18 decimals at most
        {5, 0, 0, ""},
    };
    for (const auto& r : rows) EXPECT_EQ(FormatFixed(r.value, r.maxLength, r.decimals), r.expected) << r.value;
    // NaN and infinity both come out as "Nan".
    EXPECT_EQ(FormatFixed(std::nan(""), 16, 2), "Nan");
    EXPECT_EQ(FormatFixed(INFINITY, 16, 2), "Nan");
}

// Whole numbers take a short way; it must write what the digit-string way writes, sign,
// decimals and cut included.
TEST(FormatFixedTest, WholeNumbersWriteWhatTheDigitsWrite) {
    // The fixed values cover the 32-bit limits, 15-digit numbers, 1e15 and 2^53. The random ones
    // add 2000 integers from -1000000 to 1000000: the remainder runs 0 to 2000000, less 1000000.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1,
                                  -1,
                                  9,
                                  10,
                                  99,
                                  100,
                                  101,
                                  999999,
                                  4294967295.0,
                                  -2147483648.0,
                                  123456789012345.0,
                                  -999999999999999.0,
                                  1e15 - 1,
                                  9007199254740992.0,
                                  1e15};
    // A fixed seed makes the random values the same on every run.
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i)
        values.push_back(static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000));
    for (double value : values)
        for (int decimals : {-1, 0, 1, 2, 3, 18, 25})
            for (int maxLength : {-1, 0, 1, 2, 3, 5, 8, 12, 16, 40})
                ASSERT_EQ(FormatFixed(value, maxLength, decimals),
                          inhouse::detail::FormatFixedByDigits(value, maxLength, decimals))
                    << value << " " << maxLength << " " << decimals;
}

TEST(FormatExponentTest, Table) {
    // The second argument is the number of significant digits and the third the exponent's digit
    // count, as in "1.5000E+006"; 9.9996 at four digits rounds up to 10 and carries into the
    // exponent as 1.000E+1.
    EXPECT_EQ(FormatExponent(1500000, 5, 3), "1.5000E+006");
    EXPECT_EQ(FormatExponent(-0.000125, 3, 2), "-1.25E-04");
    EXPECT_EQ(FormatExponent(9.9996, 4, 1), "1.000E+1");
    EXPECT_EQ(FormatExponent(0, 3, 2), "0.00E+00");
    EXPECT_EQ(FormatExponent(7, 1, 0), "7E+0");
    EXPECT_EQ(FormatExponent(std::nan(""), 3, 2), "NaN");
}

TEST(TextHelpersTest, Table) {
    // Short text is padded on the left with the fill character, and long text is cut to its
    // leading characters.
    EXPECT_EQ(FitToWidth(5, '*', "ab"), "***ab");
    EXPECT_EQ(FitToWidth(2, '*', "abcd"), "ab");
    EXPECT_EQ(StripLeading('0', "000120"), "120");
    EXPECT_EQ(StripLeading('0', "000"), "");
    EXPECT_EQ(StripLeading('0', ""), "");
    std::string text = "1.500";
    // StripTrailing changes its argument in place and also returns it.
    EXPECT_EQ(StripTrailing(text, '0'), "1.5");
    EXPECT_EQ(text, "1.5");
    // With the last flag set, replaced characters at the end are dropped, so "a_b__" becomes "a b"
    // rather than "a b  ".
    EXPECT_EQ(ReplaceCharacter("a_b__", '_', ' ', true), "a b");
    EXPECT_EQ(ReplaceCharacter("a_b__", '_', ' ', false), "a b  ");
    EXPECT_EQ(TextAfter("key=a=b", "="), "a=b");
    // Both helpers split at the first separator and give an empty string when it is missing.
    EXPECT_EQ(TextAfter("key", "="), "");
    EXPECT_EQ(TextBefore("key=a=b", "="), "key");
    EXPECT_EQ(TextBefore("key", "="), "");
    EXPECT_EQ(YesNoText(true), "YES");
    EXPECT_EQ(YesNoText(false), "NO");
}

TEST(FormatFixedCompactTest, RemovesBlanks) {
    EXPECT_EQ(FormatFixedCompact(1234, 12, 0), "1234");
    EXPECT_EQ(FormatFixedCompact(3.14159, 12, 2), "3.14");
    EXPECT_EQ(FormatFixedCompact(-7, 3, 0), "-7");
    // Negative decimals give "INVALID".
    EXPECT_EQ(FormatFixedCompact(1, 12, -1), "INVALID");
}

// Day is the count of whole days from 0, so 86400 is day 1. 31708800 (367 × 86400) is the largest
// value accepted; past it, and for negative values or no number at all, the result is false and
// every output is set to zero.
TEST(SplitSecondsOfYearTest, Table) {
    struct Row {
        double value;
        bool ok;
        int day, hours, minutes;
        double seconds;
    } rows[] = {
        {86400, true, 1, 0, 0, 0},      {86400 + 3 * 3600 + 4 * 60 + 5.25, true, 1, 3, 4, 5.25},
        {31708800, true, 367, 0, 0, 0}, {31622400 + 86399.999, true, 366, 23, 59, 59.999},
        {0, true, 0, 0, 0, 0},          {31708801, false, 0, 0, 0, 0},
        {-1, false, 0, 0, 0, 0},        {std::nan(""), false, 0, 0, 0, 0},
        {INFINITY, false, 0, 0, 0, 0},
    };
    for (const auto& r : rows) {
        int d = -9, h = -9, m = -9;
        double s = -9;
        EXPECT_EQ(SplitSecondsOfYear(r.value, d, h, m, s), r.ok) << r.value;
        EXPECT_EQ(d, r.day) << r.value;
        EXPECT_EQ(h, r.hours) << r.value;
        EXPECT_EQ(m, r.minutes) << r.value;
        EXPECT_NEAR(s, r.seconds, 1e-6) << r.value;
    }
}

TEST(SplitSecondsOfYearTest, SecondsNeverReachSixty) {
    // Values just below a day boundary, where floating-point rest computation can land on 60.
    for (double v : {86400.0 * 2 - 1e-9, 86400.0 * 300 - 1e-10, std::nextafter(86400.0 * 5, 0.0)}) {
        int d, h, m;
        double s;
        ASSERT_TRUE(SplitSecondsOfYear(v, d, h, m, s));
        EXPECT_LT(s, 60.0) << v;
        EXPECT_LE(m, 59);
        EXPECT_LE(h, 23);
    }
}

TEST(FormatTimeOfYearTest, Table) {
    EXPECT_EQ(FormatTimeOfYear(123 * 86400.0 + 10 * 3600 + 4 * 60 + 5.123), "123:10:04:05.123");
    // An out-of-range value gives an X mask of the same width as normal output; 40000000 lies past
    // the 31708800 limit.
    EXPECT_EQ(FormatTimeOfYear(-1), "XXX:XX:XX:XX.XXX");
    EXPECT_EQ(FormatTimeOfYearMicro(123 * 86400.0 + 10 * 3600 + 4 * 60 + 5.123456), "123:10:04:05.123456");
    EXPECT_EQ(FormatTimeOfYearMicro(40000000), "XXX:XX:XX:XX.XXXXXX");
    // A seconds part that would print as 60 carries into the minute, hour and day.
    EXPECT_EQ(FormatTimeOfYearMicro(86400.0 + 59.9999999), "001:00:01:00.000000");
    EXPECT_EQ(FormatTimeOfYearMicro(2 * 86400.0 - 0.0000001), "002:00:00:00.000000");
    // 3599.9996 seconds into day 1 is 59:59.9996, which rounds to 60.000 at three decimals and
    // carries to 01:00:00.000.
    EXPECT_EQ(FormatTimeOfYear(86400.0 + 3599.9996), "001:01:00:00.000");
}

// The text FormatTimeOfYear gave when printf wrote it.
std::string PrintfTimeOfYear(double secondsOfYear) {
    int day = 0, hours = 0, minutes = 0;
    double seconds = 0;
    if (!SplitSecondsOfYear(secondsOfYear, day, hours, minutes, seconds)) return "XXX:XX:XX:XX.XXX";
    // At 59.9995 or more, %06.3f would print 60.000, so the seconds carry into minutes, hours and
    // day instead.
    if (seconds >= 59.9995) {
        seconds = 0;
        if (++minutes >= 60) {
            minutes = 0;
            if (++hours > 23) {
                hours = 0;
                ++day;
            }
        }
    }
    char buf[64];
    // Width 6 counts the point and three decimals, so 5.123 prints as "05.123".
    std::snprintf(buf, sizeof buf, "%03d:%02d:%02d:%06.3f", day, hours, minutes, seconds);
    return buf;
}

TEST(FormatTimeOfYearTest, WritesWhatPrintfWrote) {
    std::vector<double> values;
    // Adds v and three neighbouring doubles on each side of it.
    auto around = [&values](double v) {  // v and its neighbours a few steps either way
        double below = v, above = v;
        values.push_back(v);
        for (int i = 0; i < 3; ++i) {
            values.push_back(below = std::nextafter(below, -INFINITY));
            values.push_back(above = std::nextafter(above, INFINITY));
        }
    };
    // Minute, hour and day boundaries early and late in the year, and the seconds where
    // rounding carries into them (59.9995) or just fails to.
    for (double day : {0.0, 1.0, 45.0, 199.0, 365.0, 366.0})
        for (double hour : {0.0, 9.0, 23.0})
            for (double minute : {0.0, 30.0, 59.0}) {
                const double base = day * 86400 + hour * 3600 + minute * 60;
                for (double second : {0.0, 0.0005, 0.0015, 1.0, 59.0, 59.9985, 59.999, 59.9994999, 59.99949999, 59.9995,
                                      59.99950001, 59.9996, 59.9999999, 60.0})
                    around(base + second);
            }
    // Every half millisecond of a minute, where the binary value lies just either side of
    // the tie, at a small and at a large time (fewer fraction bits there).
    for (double base : {0.0, 366 * 86400.0 + 23 * 3600 + 59 * 60})
        for (int ms = 0; ms < 60000; ++ms) values.push_back(base + ms / 1000.0 + 0.0005);
    // Exact ties (x.0625, x.1875, ...): printf rounds them to even.
    for (int k = 0; k < 960; ++k) {
        // Multiples of 1/16 are exact in binary, and 960 of them span one minute.
        values.push_back(k / 16.0);
        values.push_back(200 * 86400.0 + k / 16.0);
    }
    // A fixed seed keeps the sample the same from run to run.
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> year(0, inhouse::kMaxSecondsOfYear);
    for (int i = 0; i < 50000; ++i) values.push_back(year(random));
    // Out of range or no number at all: the X form.  -0.0 is in range and keeps its sign.
    for (double v : {-0.0, -1e-300, -0.0004, -1.0, -86400.0, inhouse::kMaxSecondsOfYear, 1e300, double(INFINITY),
                     -double(INFINITY), std::nan("")})
        around(v);

    int mismatches = 0;
    for (double v : values) {
        const std::string expected = PrintfTimeOfYear(v);
        const std::string text = FormatTimeOfYear(v);
        // Every mismatch is counted, but only the first ten are reported; hexfloat shows the
        // input's exact bits.
        if (text != expected && ++mismatches <= 10)
            ADD_FAILURE() << std::hexfloat << v << ": " << text << ", printf: " << expected;
    }
    EXPECT_EQ(mismatches, 0) << "of " << values.size();
}

TEST(NumericHelpersTest, RoundingAndClamping) {
    struct Row {
        double value;
        int64_t floor, ceil, round;
    } rows[] = {
        {2.5, 2, 3, 2},
        {-2.5, -3, -2, -3},
        {2.6, 2, 3, 3},
        {-2.4, -3, -2, -2},
        {7, 7, 7, 7},
        {-3e9, -2147483647, -2147483647, -2147483647},
        {5e9, 4294967295, 4294967295, 4294967295},
        {std::nan(""), 0, 0, 0},
        {-INFINITY, -2147483647, -2147483647, -2147483647},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(FloorToInt(r.value), r.floor) << r.value;
        EXPECT_EQ(CeilToInt(r.value), r.ceil) << r.value;
        EXPECT_EQ(RoundToInt(r.value), r.round) << r.value;
    }
    // SafePower returns 0 when the result overflows or is undefined, as with a fractional power of
    // a negative base.
    EXPECT_EQ(SafePower(10, 3), 1000);
    EXPECT_EQ(SafePower(10, 400), 0);
    EXPECT_EQ(SafePower(-8, 0.5), 0);
    EXPECT_TRUE(IsFiniteNumber(1.0));
    EXPECT_FALSE(IsFiniteNumber(INFINITY));
    EXPECT_FALSE(IsFiniteNumber(std::nan("")));
    // The value comes last and the bounds may come in either order: 40 clamps to 32 between 32 and
    // 1. InRange likewise accepts reversed bounds and includes both ends.
    EXPECT_EQ(ClampToRange(32, 1, 40), 32);
    EXPECT_EQ(ClampToRange(1, 32, 0), 1);
    EXPECT_EQ(ClampToRange(1, 32, 7), 7);
    EXPECT_TRUE(InRange(5, 10, 1));
    EXPECT_TRUE(InRange(10, 1, 10));
    EXPECT_FALSE(InRange(11, 1, 10));
}

TEST(NumericHelpersTest, Bits) {
    EXPECT_TRUE(TestBit(0x80000000u, 31));
    EXPECT_FALSE(TestBit(0x80000000u, 30));
    // Bit indexes outside 0 to 31 read as false, and SetBit and ClearBit then return the value
    // unchanged.
    EXPECT_FALSE(TestBit(0xFFFFFFFFu, 32));
    EXPECT_FALSE(TestBit(0xFFFFFFFFu, -1));
    EXPECT_EQ(SetBit(0, 31), 0x80000000u);
    EXPECT_EQ(SetBit(1, 40), 1u);
    EXPECT_EQ(ClearBit(0xFF, 0), 0xFEu);
    EXPECT_EQ(ClearBit(0xFF, 99), 0xFFu);
    // RandomBits never sets bits outside the mask it is given, checked over 50 draws.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(RandomBits(0x0F) & ~0x0Fu, 0u);
    EXPECT_FALSE(SystemErrorText(2).empty());
}

}  // namespace
