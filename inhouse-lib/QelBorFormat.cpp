// Text formatting of the value family.  Widths are capped so that a wild argument
// can never ask for a huge allocation.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "QelInternal.h"
#include "inhouse/QelBorGenUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"

namespace {

constexpr int kMaxWidth = 4096;

std::string Printf(const char* format, int width, unsigned value, bool& ok) {
    char small[64];
    int n = std::snprintf(small, sizeof small, format, width, value);
    if (n < 0) {
        ok = false;
        return {};
    }
    if (n < static_cast<int>(sizeof small)) return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format, width, value);
    big.resize(static_cast<size_t>(n));
    return big;
}

std::string ToUpper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Decimal digits of |value| the way the float-to-text conversion sees them: 18
// significant digits and a decimal exponent (value = 0.d1d2... x 10^(exponent)).
struct DecimalDigits {
    bool negative = false;
    std::string digits;  // 18 digits, no leading zero unless the value is zero
    int exponent = 0;    // number of digits before the decimal point
};

DecimalDigits ToDecimal(double value) {
    DecimalDigits d;
    d.negative = std::signbit(value);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17e", std::fabs(value));
    // buf: "d.ddddddddddddddddde+XX"
    d.digits.push_back(buf[0]);
    const char* p = buf + 2;
    while (*p && *p != 'e') d.digits.push_back(*p++);
    int e = (*p == 'e') ? std::atoi(p + 1) : 0;
    d.exponent = e + 1;
    if (value == 0) d.exponent = 1;
    return d;
}

// Rounds the digit string half away from zero so that `keep` digits remain; a carry
// out of the first digit raises the exponent.  keep <= 0 rounds to zero or one unit.
void RoundDigits(DecimalDigits& d, int keep) {
    if (keep >= static_cast<int>(d.digits.size())) return;
    if (keep < 0) {
        d.digits = "0";
        return;
    }
    bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (!up) return;
    int i = keep - 1;
    while (i >= 0) {
        if (d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        } else {
            ++d.digits[static_cast<size_t>(i)];
            break;
        }
    }
    if (i < 0) {
        d.digits.insert(d.digits.begin(), '1');
        ++d.exponent;
    }
}

bool AllZero(const std::string& s) { return s.find_first_not_of('0') == std::string::npos; }

}  // namespace

std::string FitToWidth(int width, char fill, const std::string& text) {
    if (width < 0) width = 0;
    size_t w = static_cast<size_t>(width);
    if (text.size() < w) return std::string(w - text.size(), fill) + text;
    return text.substr(0, w);
}

std::string FormatHex(uint32_t value, int width, bool withPrefix) {
    bool ok = width >= 0 && width <= kMaxWidth;
    std::string text;
    if (ok) text = Printf("%0*x", width, value, ok);
    text = ok ? ToUpper(FitToWidth(width, '0', text)) : "INVALID";
    return withPrefix ? "0x" + text : text;
}

std::string FormatOctal(uint32_t value, int width, bool withPrefix) {
    bool ok = width >= 0 && width <= kMaxWidth;
    std::string text;
    if (ok) text = Printf("%0*o", width, value, ok);
    text = ok ? FitToWidth(width, '0', text) : "INVALID";
    return withPrefix ? "o" + text : text;
}

std::string FormatHex64(double value, int width, bool withPrefix) {
    // 2^64 itself is the first double above 2^64-1.
    if (!(value >= -9223372036854775808.0 && value < 18446744073709551616.0)) return "OVERFLOW";
    if (width < 0) width = 0;
    if (width > kMaxWidth) width = kMaxWidth;
    uint64_t bits = value < 0 ? static_cast<uint64_t>(static_cast<int64_t>(value)) : static_cast<uint64_t>(value);
    uint32_t high = static_cast<uint32_t>(bits >> 32);
    uint32_t low = static_cast<uint32_t>(bits);
    char buf[32];
    std::string text;
    if (high == 0) {
        std::snprintf(buf, sizeof buf, "%08X", low);
        text = FitToWidth(width, '0', buf);
    } else {
        std::snprintf(buf, sizeof buf, "%08X%08X", high, low);
        text = buf;
        if (width > 16) text = FitToWidth(width, '0', text);
    }
    return withPrefix ? "0x" + text : text;
}

std::string NibbleBits(char hexDigit) {
    static const std::array<std::string, 16> patterns = [] {
        std::array<std::string, 16> p;
        for (int i = 0; i < 16; ++i)
            for (int b = 3; b >= 0; --b) p[static_cast<size_t>(i)].push_back(((i >> b) & 1) ? '1' : '0');
        return p;
    }();
    if (hexDigit >= '0' && hexDigit <= '9') return patterns[static_cast<size_t>(hexDigit - '0')];
    if (hexDigit >= 'A' && hexDigit <= 'F') return patterns[static_cast<size_t>(hexDigit - 'A' + 10)];
    return "0000";
}

std::string FormatBinary(uint32_t value, int width) {
    if (width <= 0) return {};
    if (width > kMaxWidth) width = kMaxWidth;
    std::string hex = FormatHex(value, (width + 3) / 4, false);
    std::string bits;
    bits.reserve(hex.size() * 4);
    for (char c : hex) bits += NibbleBits(c);
    if (bits.size() > static_cast<size_t>(width)) bits = StripLeading('0', bits).substr(0, static_cast<size_t>(width));
    return FitToWidth(width, '0', bits);
}

std::string FormatFixed(double value, int maxLength, int decimals) {
    // Whole numbers (the panels' counts and percentages, several a second) are exact: their
    // digits need no trip through printf and rounding.
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        decimals = std::clamp(decimals, 0, 18);
        char digits[24];
        const auto whole = static_cast<long long>(std::fabs(value));
        const char* end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
        std::string text;
        text.reserve(static_cast<size_t>(end - digits) + static_cast<size_t>(decimals) + 2);
        if (value < 0) text += '-';  // never for -0, which prints as 0
        text.append(digits, static_cast<size_t>(end - digits));
        if (decimals > 0) {
            text += '.';
            text.append(static_cast<size_t>(decimals), '0');
        }
        if (text.size() > static_cast<size_t>(std::max(maxLength, 0)))
            text.resize(static_cast<size_t>(std::max(maxLength, 0)));
        return text;
    }
    return inhouse::detail::FormatFixedByDigits(value, maxLength, decimals);
}

std::string inhouse::detail::FormatFixedByDigits(double value, int maxLength, int decimals) {
    if (!std::isfinite(value)) return "Nan";
    if (decimals < 0) decimals = 0;
    if (decimals > 18) decimals = 18;
    DecimalDigits d = ToDecimal(value);
    RoundDigits(d, d.exponent + decimals);
    std::string intPart, fracPart;
    // digits[i] stands for 10^(exponent-1-i).
    auto digitAt = [&](int pos) -> char {  // pos: power-of-ten index from the point
        int i = d.exponent - 1 - pos;
        return (i >= 0 && i < static_cast<int>(d.digits.size())) ? d.digits[static_cast<size_t>(i)] : '0';
    };
    for (int pos = std::max(d.exponent - 1, 0); pos >= 0; --pos) intPart.push_back(digitAt(pos));
    for (int k = 1; k <= decimals; ++k) fracPart.push_back(digitAt(-k));
    std::string stripped = StripLeading('0', intPart);
    intPart = stripped.empty() ? "0" : stripped;
    std::string text = intPart;
    if (decimals > 0) text += "." + fracPart;
    if (d.negative && !(AllZero(intPart) && AllZero(fracPart))) text = "-" + text;
    if (maxLength < 0) maxLength = 0;
    if (text.size() > static_cast<size_t>(maxLength)) text.resize(static_cast<size_t>(maxLength));
    return text;
}

std::string FormatExponent(double value, int precision, int digits) {
    if (!std::isfinite(value)) return "NaN";
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 4);
    DecimalDigits d = ToDecimal(value);
    int exponent = 0;
    if (value != 0) {
        RoundDigits(d, precision);
        exponent = d.exponent - 1;
    } else {
        d.digits = "0";
        d.negative = false;
    }
    d.digits.resize(static_cast<size_t>(precision), '0');
    std::string text = d.negative ? "-" : "";
    text += d.digits.substr(0, 1);
    if (precision > 1) text += "." + d.digits.substr(1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%0*d", exponent < 0 ? '-' : '+', digits, std::abs(exponent));
    return text + exp;
}

std::string YesNoText(bool flag) { return flag ? "YES" : "NO"; }

std::string StripLeading(char c, const std::string& text) {
    size_t i = text.find_first_not_of(c);
    return i == std::string::npos ? std::string() : text.substr(i);
}

std::string StripTrailing(std::string& text, char c) {
    size_t i = text.find_last_not_of(c);
    text.erase(i == std::string::npos ? 0 : i + 1);
    return text;
}

std::string ReplaceCharacter(std::string text, char from, char to, bool stripTrailingFirst) {
    if (stripTrailingFirst) StripTrailing(text, from);
    for (char& ch : text)
        if (ch == from) ch = to;
    return text;
}

std::string TextAfter(const std::string& text, const std::string& marker) {
    size_t i = text.find(marker);
    return i == std::string::npos ? std::string() : text.substr(i + marker.size());
}

std::string TextBefore(const std::string& text, const std::string& marker) {
    size_t i = text.find(marker);
    return i == std::string::npos ? std::string() : text.substr(0, i);
}

std::string FormatFixedCompact(double value, int width, int decimals) {
    if (decimals < 0 || decimals > 64 || width > kMaxWidth || width < -kMaxWidth) return "INVALID";
    char format[48];
    std::snprintf(format, sizeof format, "%%%d.%df", width - decimals, decimals);
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, format, value);
    if (n < 0) return "INVALID";
    std::string text;
    if (n < static_cast<int>(sizeof buf)) {
        text.assign(buf, static_cast<size_t>(n));
    } else {
        text.assign(static_cast<size_t>(n) + 1, '\0');
        std::snprintf(text.data(), text.size(), format, value);
        text.resize(static_cast<size_t>(n));
    }
    std::erase(text, ' ');
    return text;
}

namespace {

// The time-of-year texts are built by hand rather than by printf (every log line carries
// one); the digits are printf's.

// `value` in at least `width` digits, zero-filled; returns the end.
char* PutDigits(char* p, unsigned long long value, int width) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = n; i < width; ++i) *p++ = '0';
    while (n > 0) *p++ = digits[--n];
    return p;
}

// "DDD:HH:MM:" as "%03d:%02d:%02d:" writes it; the fields are never negative.
char* PutDayHourMinute(char* p, int day, int hours, int minutes) {
    p = PutDigits(p, static_cast<unsigned>(day), 3);
    *p++ = ':';
    p = PutDigits(p, static_cast<unsigned>(hours), 2);
    *p++ = ':';
    p = PutDigits(p, static_cast<unsigned>(minutes), 2);
    *p++ = ':';
    return p;
}

// The seconds field must never print as 60: a value that rounds up to the next minute at
// the printed precision carries into minutes, hours and day instead.
void CarryMinute(int& day, int& hours, int& minutes) {
    if (++minutes >= 60) {
        minutes = 0;
        if (++hours > 23) {
            hours = 0;
            ++day;
        }
    }
}

// |seconds| x 1000 rounded as printf's "%.3f" rounds: from the exact binary value, a tie
// to even.  seconds * 1000.0 would round twice, and a product landing on .5 goes wrong.
unsigned long long Thousandths(double seconds) {
    uint64_t bits;
    std::memcpy(&bits, &seconds, sizeof bits);
    const int field = static_cast<int>((bits >> 52) & 0x7ff);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    int exponent = -1074;  // subnormal
    if (field != 0) {
        mantissa |= uint64_t{1} << 52;
        exponent = field - 1075;
    }
    // |seconds| = mantissa x 2^exponent, and mantissa x 1000 < 2^63.  Seconds under 2^52
    // always have a negative exponent.
    const uint64_t scaled = mantissa * 1000;
    const int shift = -exponent;
    if (shift >= 64) return 0;  // the product is under 1/2
    uint64_t whole = scaled >> shift;
    const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (whole & 1))) ++whole;
    return whole;
}

}  // namespace

std::string FormatTimeOfYear(double secondsOfYear) {
    // "%03d:%02d:%02d:%06.3f"
    int day = 0, hours = 0, minutes = 0;
    double seconds = 0;
    if (!SplitSecondsOfYear(secondsOfYear, day, hours, minutes, seconds)) return "XXX:XX:XX:XX.XXX";
    if (seconds >= 59.9995) {
        seconds = 0;
        CarryMinute(day, hours, minutes);
    }
    char buf[40];
    char* p = PutDayHourMinute(buf, day, hours, minutes);
    const bool negative = std::signbit(seconds);
    if (negative) *p++ = '-';
    const unsigned long long milli = Thousandths(seconds);
    p = PutDigits(p, milli / 1000, negative ? 1 : 2);  // six characters in all
    *p++ = '.';
    p = PutDigits(p, milli % 1000, 3);
    return std::string(buf, static_cast<size_t>(p - buf));
}

namespace inhouse::detail {
void AppendTimeOfYearMicro(std::string& out, double secondsOfYear) {
    // "%03d:%02d:%02d:%09.6f"
    int day = 0, hours = 0, minutes = 0;
    double seconds = 0;
    if (!SplitSecondsOfYear(secondsOfYear, day, hours, minutes, seconds)) {
        out += "XXX:XX:XX:XX.XXXXXX";
        return;
    }
    long long micro = 0;
    if (seconds >= 59.999999)
        CarryMinute(day, hours, minutes);
    else
        micro = std::llround(seconds * 1e6);
    char buf[40];
    char* p = PutDayHourMinute(buf, day, hours, minutes);
    p = PutDigits(p, static_cast<unsigned long long>(micro / 1000000), 2);
    *p++ = '.';
    p = PutDigits(p, static_cast<unsigned long long>(micro % 1000000), 6);
    out.append(buf, static_cast<size_t>(p - buf));
}
}  // namespace inhouse::detail

std::string FormatTimeOfYearMicro(double secondsOfYear) {
    std::string text;
    inhouse::detail::AppendTimeOfYearMicro(text, secondsOfYear);
    return text;
}
