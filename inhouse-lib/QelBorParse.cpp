// Text-to-number conversions with the C library's rules, made total: any text gives
// an answer, never an exception or undefined behaviour.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "inhouse/QelBorGenUnit.h"

namespace {

bool HasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Reads the longest C-style integer prefix. `consumed` tells whether all of the text
// was used; `overflow` whether the magnitude left 64 bits.
struct IntegerRead {
    bool negative = false;
    unsigned long long magnitude = 0;
    bool consumed = false;
    bool overflow = false;
    bool any = false;
};

IntegerRead ReadInteger(const std::string& text, int base) {
    IntegerRead r;
    const char* begin = text.c_str();
    const char* p = begin;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '-' || *p == '+') {
        r.negative = *p == '-';
        ++p;
    }
    // The sign was taken above so strtoull never wraps a negative number.
    if (*p == '-' || *p == '+' || std::isspace(static_cast<unsigned char>(*p))) {
        r.consumed = false;
        return r;
    }
    errno = 0;
    char* end = nullptr;
    r.magnitude = std::strtoull(p, &end, base);
    r.overflow = errno == ERANGE;
    r.any = end != p;
    r.consumed = r.any && *end == '\0' && !HasNul(text);
    return r;
}

bool ValidBase(int base) { return base == 0 || (base >= 2 && base <= 36); }

}  // namespace

bool ParseDouble(const std::string& text, double& value) {
    value = 0;
    if (text.empty()) return true;
    const char* begin = text.c_str();
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    const char* q = begin;
    // Decimal notation only: no hex floats, infinities or NaN from operator text.
    while (q < end) {
        if (std::isalpha(static_cast<unsigned char>(*q)) && *q != 'e' && *q != 'E') {
            value = 0;
            return false;
        }
        ++q;
    }
    if (errno == ERANGE && !std::isfinite(v)) {
        value = 0;
        return false;
    }
    value = v;
    return end != begin && *end == '\0' && !HasNul(text);
}

bool ParseUnsigned(const std::string& text, uint32_t& value, int base) {
    value = 0;
    if (text.empty()) return true;
    if (!ValidBase(base)) return false;
    IntegerRead r = ReadInteger(text, base);
    if (r.overflow || r.magnitude > std::numeric_limits<uint32_t>::max()) return false;
    // A minus sign has no meaning for an unsigned setting: refused rather than wrapped.
    if (r.negative && r.magnitude != 0) return false;
    value = static_cast<uint32_t>(r.magnitude);
    return r.consumed;
}

bool ParseSigned(const std::string& text, int32_t& value, int base) {
    value = 0;
    if (text.empty()) return true;
    if (!ValidBase(base)) return false;
    IntegerRead r = ReadInteger(text, base);
    unsigned long long limit = r.negative ? 2147483648ULL : 2147483647ULL;
    if (r.overflow || r.magnitude > limit) return false;
    long long v = r.negative ? -static_cast<long long>(r.magnitude) : static_cast<long long>(r.magnitude);
    value = static_cast<int32_t>(v);
    return r.consumed;
}

bool ParseInteger(const std::string& text, int32_t& value) { return ParseSigned(text, value, 10); }
