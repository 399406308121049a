#include "SimText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace rt63sim {

std::string FormatMeasurement(double value, int decimals) {
    if (!std::isfinite(value)) value = 0.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    if (std::strlen(buffer) <= kMaxText) return buffer;
    // Very large magnitudes: "-1.2345678901e+300" is 18, so the precision steps down.
    for (int precision = 10; precision >= 0; --precision) {
        std::snprintf(buffer, sizeof buffer, "%.*e", precision, value);
        if (std::strlen(buffer) <= kMaxText) return buffer;
    }
    return "0.0";
}

std::string FormatFullWidth(double value) {
    if (!std::isfinite(value)) value = 0.0;
    char buffer[64];
    for (int decimals = 9; decimals >= 0; --decimals) {
        std::snprintf(buffer, sizeof buffer, "%0*.*f", static_cast<int>(kMaxText), decimals, value);
        if (std::strlen(buffer) == kMaxText) return buffer;
    }
    // Too large for plain digits: each step of exponent precision changes the length by
    // one, so one of them lands on exactly 17.
    for (int precision = 14; precision >= 0; --precision) {
        std::snprintf(buffer, sizeof buffer, "%.*e", precision, value);
        if (std::strlen(buffer) == kMaxText) return buffer;
    }
    return FormatMeasurement(value, 3);
}

void CopyText(const std::string& text, char* out) {
    const std::size_t n = text.size() < kMaxText ? text.size() : kMaxText;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace rt63sim
