#pragma once
// Small text and time helpers every layer shares, so a file or a clock reads the same in
// the library, the drivers and the simulators.
#include <cstddef>
#include <string_view>

namespace platform {

// What the C locale's isspace calls blank.
inline constexpr std::string_view kBlanks = " \t\n\v\f\r";
// What the settings-file reader trims from names and values: space, tab, vertical tab.
inline constexpr std::string_view kSettingsBlanks = " \t\v";

// `text` without the `blanks` at either end; the result views `text`.
std::string_view Trim(std::string_view text, std::string_view blanks = kBlanks);

// One line of a text, without its end, and the end that closed it: "\r\n", "\n", "\r",
// or empty for a last line without one.
struct TextLine {
    std::string_view text;
    std::string_view ending;
};

// The line that starts at `at` (below text.size()); `at` moves past its end.  CR LF, LF
// and a lone CR each end a line, as the settings-file reader ends them: files come from
// editors of every platform, old ones ending lines with CR alone.
TextLine NextLine(std::string_view text, std::size_t& at);

// Seconds of the year as IRIG time counts them: 1 January is day 1, so the year's first
// second is 86400.  `fraction` is the part of a second.
constexpr double SecondsOfYear(int dayOfYear, int hour, int minute, int second, double fraction) {
    return dayOfYear * 86400.0 + hour * 3600.0 + minute * 60.0 + second + fraction;
}

}  // namespace platform
