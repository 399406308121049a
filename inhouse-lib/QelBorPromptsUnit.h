#pragma once
// The GUI-free core of the number prompts: default text, caption and the parse/clamp
// rules applied to what the operator entered.  The input box itself lives in gui/.
#include <cstdint>
#include <string>

// "1.5e6" -> 1,500,000.  False (value untouched) when the text holds no "e"/"E".
bool ParseExponentNotation(const std::string& text, int64_t& value);

// Minimal text of a value in base 2, 8, 16 or (any other) decimal: no prefix, no leading
// zeros, "0" for zero.  Negative values print in two's complement for 2, 8 and 16.
std::string NumberText(int base, int64_t value);

namespace inhouse {

// "Input Range " + minimum + " - " + maximum (hex "0x%08X" when base is 16).
std::string PromptRangeCaption(int64_t minimum, int64_t maximum, int base);

// Applies the operator's entry: text equal to defaultText keeps the value; "0x..." is hex;
// otherwise exponent notation, otherwise a number in `base`.  False (value unchanged)
// when the text cannot be read.  A value outside maximum..minimum (either order) is
// clamped with the two-tone warning; the result is then true.
bool PromptNumberInRangeCore(const std::string& enteredText, const std::string& defaultText, uint32_t& value,
                             uint32_t maximum, int base, uint32_t minimum);
bool PromptNumberInRangeCore(const std::string& enteredText, const std::string& defaultText, int32_t& value,
                             int32_t maximum, int base, int32_t minimum);

}  // namespace inhouse
