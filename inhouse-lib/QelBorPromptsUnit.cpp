// The parse/clamp rules behind the number prompts.
#include "inhouse/QelBorPromptsUnit.h"

#include <type_traits>

#include "inhouse/QelBorGenUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"

// Any text holding an e or E gives true even when neither side reads as a number: "abcde" gives 0
// × 10^0 = 0.
bool ParseExponentNotation(const std::string& text, int64_t& value) {
    size_t at = text.find('e');
    if (at == std::string::npos) at = text.find('E');
    if (at == std::string::npos) return false;
    double mantissa = 0, exponent = 0;
    // Whatever part of each side reads as a number counts; the rest is ignored.
    ParseDouble(text.substr(0, at), mantissa);
    ParseDouble(text.substr(at + 1), exponent);
    // SafePower turns an overflowing power into 0, so "1e400" gives 0, while "5e9" stays finite
    // and clamps to 4294967295.
    value = RoundToInt(mantissa * SafePower(10.0, exponent));
    return true;
}

std::string NumberText(int base, int64_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    std::string text;
    switch (base) {
    case 2: text = FormatBinary(bits, 32); break;
    case 16: text = FormatHex(bits, 32, true); break;
    case 8: text = FormatOctal(bits, 32, true); break;
    default: text = FormatFixed(static_cast<double>(value), 16, 0); break;
    }
    // The order of the strips matters: "0x000000FF" loses the prefix zero, then the x, then its
    // fill zeros, giving "FF"; octal "o0017" loses the o in the third strip. A decimal zero strips
    // to empty and returns "0".
    text = StripLeading('0', text);
    text = StripLeading('x', text);
    text = StripLeading('o', text);
    text = StripLeading('0', text);
    return text.empty() ? "0" : text;
}

namespace inhouse {

std::string PromptRangeCaption(int64_t minimum, int64_t maximum, int base) {
    // Hex shows the low 32 bits, so a minimum of -1 prints as 0xFFFFFFFF.
    auto show = [base](int64_t v) {
        return base == 16 ? FormatHex(static_cast<uint32_t>(v), 8, true) : FormatFixed(static_cast<double>(v), 16, 0);
    };
    return "Input Range " + show(minimum) + " - " + show(maximum);
}

namespace {

// Shared by both forms: T is uint32_t or int32_t.  The entry is held as a 64-bit
// number until the range check, so a huge exponent entry is clamped, never wrapped.
template <typename T>
bool ApplyEntry(const std::string& entered, const std::string& defaultText, T& value, T maximum, int base, T minimum) {
    // Starting from the current value, an entry equal to defaultText still meets the range check,
    // so a stored value outside the bounds is clamped too.
    int64_t candidate = value;
    if (entered != defaultText) {
        auto parse = [&](const std::string& text, int b) -> bool {
            if constexpr (std::is_same_v<T, uint32_t>) {
                uint32_t v = 0;
                if (!ParseUnsigned(text, v, b)) return false;
                candidate = v;
            } else {
                int32_t v = 0;
                if (!ParseSigned(text, v, b)) return false;
                candidate = v;
            }
            return true;
        };
        int64_t exponentValue = 0;
        // Only lowercase 0x takes this path, and base-16 strtoull accepts that prefix. The
        // exponent test precedes the base parse, so "1E" in base 16 reads as 1.
        if (entered.rfind("0x", 0) == 0) {
            if (!parse(entered, 16)) return false;
        } else if (ParseExponentNotation(entered, exponentValue)) {
            candidate = exponentValue;
        } else if (!parse(entered, base)) {
            return false;
        }
    }
    const double v = static_cast<double>(candidate);
    // For uint32_t bounds 10..100, "1e3" sounds the tones and stores 100; "-5" fails, but "-5e0"
    // clamps to 10.
    if (!InRange(v, static_cast<double>(maximum), static_cast<double>(minimum))) {
        SpeakerTwoTone();
        candidate = static_cast<int64_t>(ClampToRange(static_cast<double>(maximum), static_cast<double>(minimum), v));
    }
    value = static_cast<T>(candidate);
    return true;
}

}  // namespace

bool PromptNumberInRangeCore(const std::string& enteredText, const std::string& defaultText, uint32_t& value,
                             uint32_t maximum, int base, uint32_t minimum) {
    return ApplyEntry<uint32_t>(enteredText, defaultText, value, maximum, base, minimum);
}

bool PromptNumberInRangeCore(const std::string& enteredText, const std::string& defaultText, int32_t& value,
                             int32_t maximum, int base, int32_t minimum) {
    return ApplyEntry<int32_t>(enteredText, defaultText, value, maximum, base, minimum);
}

}  // namespace inhouse
