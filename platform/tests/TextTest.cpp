/*
 * Tests the line splitter, the trimming of blanks and the seconds-of-year arithmetic from the
 * platform text helpers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Text.h"

using namespace platform;

namespace {

// NextLine advances at past the line and its end. Each result is stored as text, "|", then the
// end, so tests can see which end was found.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const TextLine line = NextLine(text, at);
        lines.push_back(std::string(line.text) + "|" + std::string(line.ending));
    }
    return lines;
}

}  // namespace

// The settings files' line ends: CR LF is one end, LF and a lone CR each end a line.
TEST(Text, LinesEndAtCrLfLfOrALoneCr) {
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } rows[] = {
        {"a\r\nb\r\n", {"a|\r\n", "b|\r\n"}},
        {"a\nb\n", {"a|\n", "b|\n"}},
        {"a\rb\r", {"a|\r", "b|\r"}},
        {"a\r\nb\nc\rd", {"a|\r\n", "b|\n", "c|\r", "d|"}},
        {"a\n\rb", {"a|\n", "|\r", "b|"}},  // LF CR is two ends: an empty line between
        {"a\r\r\nb", {"a|\r", "|\r\n", "b|"}},
        {"\r\n\n\r", {"|\r\n", "|\n", "|\r"}},
        {"no end", {"no end|"}},
        {"", {}},
    };
    for (const auto& row : rows) EXPECT_EQ(Lines(row.text), row.lines) << testing::PrintToString(std::string(row.text));
}

TEST(Text, TrimTakesOnlyTheGivenBlanksAtTheEnds) {
    EXPECT_EQ(Trim(" \t\v\f\r\n a b \r\n\t"), "a b");
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(Trim(""), "");
    // kSettingsBlanks leaves out form feed, so "\f x \f" stays whole, while vertical tab, tab and
    // space are still trimmed.
    EXPECT_EQ(Trim("\f x \f", kSettingsBlanks), "\f x \f");
    EXPECT_EQ(Trim("\v\t x y \t", kSettingsBlanks), "x y");
}

TEST(Text, SecondsOfYearCountFromDayOne) {
    // Day 1 already counts one full day: the result is day times 86400 plus the time of day,
    // computed at compile time.
    static_assert(SecondsOfYear(1, 0, 0, 0, 0.0) == 86400.0);
    EXPECT_DOUBLE_EQ(SecondsOfYear(366, 23, 59, 59, 0.999), 366 * 86400.0 + 86399.999);
    // Worked example: 1 h 2 min 3.5 s is 3600 + 120 + 3.5 = 3723.5 seconds.
    EXPECT_DOUBLE_EQ(SecondsOfYear(32, 1, 2, 3, 0.5), 32 * 86400.0 + 3723.5);
}
