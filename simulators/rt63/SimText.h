#pragma once
// The decimal texts of the three measurement calls. The caller's buffer holds 18 bytes,
// so every text here is at most 17 characters.
#include <string>

namespace rt63sim {

inline constexpr std::size_t kMaxText = 17;

// Plain decimal with the given number of decimals when it fits, else exponent form.
std::string FormatMeasurement(double value, int decimals);
// Exactly 17 characters that still read back as the value (zero padded, or in exponent
// form for large values), for tests of a caller's buffer handling.
std::string FormatFullWidth(double value);
// A text no number parser accepts.
inline constexpr const char* kJunkText = "#####";

// Copies text (already at most 17 characters) and its terminator into out.
void CopyText(const std::string& text, char* out);

}  // namespace rt63sim
