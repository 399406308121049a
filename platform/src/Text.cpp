/*
 * Trims a set of blank characters from both ends of a view, and cuts text into lines one call at a
 * time, handing back each line with its own ending.
 */
#include "Text.h"

#include <algorithm>

namespace platform {

std::string_view Trim(std::string_view text, std::string_view blanks) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

TextLine NextLine(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    std::size_t endLength = 0;
    // A "\r\n" pair is one two-byte ending. For "ab\r\ncd" with at 0 this returns "ab" and "\r\n"
    // and moves at to 4.
    if (end < text.size()) endLength = text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    at = end + endLength;
    return {text.substr(start, end - start), text.substr(end, endLength)};
}

}  // namespace platform
