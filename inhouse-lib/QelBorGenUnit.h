#pragma once
// Value formatting and parsing, numeric helpers and the log wrappers used by the
// consoles' device layers and panels.  Nothing here throws: a formatting failure gives
// a fixed failure text, a parse failure gives false.
#include <cstdint>
#include <string>

#include "inhouse/QelTimersUnit.h"

// ---- Formatting ------------------------------------------------------------------

// Unsigned hex, zero-filled and fitted to exactly `width` characters (the most
// significant digits are kept), upper case, "0x" in front when asked; "INVALID" on failure.
std::string FormatHex(uint32_t value, int width, bool withPrefix);
// "OVERFLOW" outside -2^63 .. 2^64-1; 8 digits when the high word is 0 (fitted to
// width), otherwise all 16 digits (zero-filled on the left only when width > 16).
std::string FormatHex64(double value, int width, bool withPrefix);
// Octal fitted to width; "o" in front when asked; "INVALID" on failure.
std::string FormatOctal(uint32_t value, int width, bool withPrefix);
// `width` binary digits built from the hex digits through NibbleBits.
std::string FormatBinary(uint32_t value, int width);
// "0000".."1111" for 0-9 and A-F (upper case only); "0000" for anything else.
std::string NibbleBits(char hexDigit);
// Fixed-point text with `decimals` decimals, cut to its first `maxLength` characters;
// "Nan" when it cannot be converted.
std::string FormatFixed(double value, int maxLength, int decimals);
// Exponent text, `precision` significant digits, at least `digits` exponent digits
// (1.5000E+006 style); "NaN" when it cannot be converted.
std::string FormatExponent(double value, int precision, int digits);
std::string YesNoText(bool flag);  // "YES" / "NO"

// Fill with `fill` on the left up to width, or keep the first `width` characters.
std::string FitToWidth(int width, char fill, const std::string& text);
std::string StripLeading(char c, const std::string& text);
// Removes every trailing `c`; the caller's text is updated too.
std::string StripTrailing(std::string& text, char c);
std::string ReplaceCharacter(std::string text, char from, char to, bool stripTrailingFirst);
std::string TextAfter(const std::string& text, const std::string& marker);   // "" if absent
std::string TextBefore(const std::string& text, const std::string& marker);  // "" if absent

// ---- Parsing: true only when the whole text was consumed; "" gives 0 and true ------
bool ParseDouble(const std::string& text, double& value);
// base 0: C rules ("0x" hex, leading 0 octal). On a partial parse `value` holds the
// number read so far ("12abc" gives false and 12); on overflow false and 0.
bool ParseUnsigned(const std::string& text, uint32_t& value, int base);
bool ParseSigned(const std::string& text, int32_t& value, int base);
bool ParseInteger(const std::string& text, int32_t& value);  // base 10

// ---- Numeric helpers -------------------------------------------------------------
// Results are clamped to -2,147,483,647 .. 4,294,967,295, so they need 64 bits.
int64_t FloorToInt(double value);
int64_t CeilToInt(double value);
int64_t RoundToInt(double value);                // exact half: the floor wins (2.5 -> 2, -2.5 -> -3)
double SafePower(double base, double exponent);  // 0 when not computable
bool IsFiniteNumber(double value);
double ClampToRange(double boundA, double boundB, double value);  // bounds in either order
bool InRange(double value, double boundA, double boundB);         // bounds in either order
bool TestBit(uint32_t word, int bit);                             // bit 0..31; false outside
uint32_t SetBit(uint32_t word, int bit);                          // returns the new word; unchanged outside 0..31
uint32_t ClearBit(uint32_t word, int bit);
std::string SystemErrorText(int errorCode);  // the system's text for an errno value
uint32_t RandomBits(uint32_t mask);          // rand() (0..32767) & mask

// Day (1-based), hours, minutes and seconds of a time of year; false (all outputs 0)
// when not finite or outside 0 .. 31,708,800.
bool SplitSecondsOfYear(double secondsOfYear, int& day, int& hours, int& minutes, double& seconds);

// ---- Log wrappers ----------------------------------------------------------------
// Line with `code`; with a log and showBox set, also the "INFO" box (see SetMessageBoxSink).
void LogInfo(const std::string& text, int32_t code, bool showBox);
// Text + CR LF to the log, no box from LogInfo; the "INFO" box when asked, log or not.
void LogInfoLine(const std::string& text, int32_t code, bool showBox);
// "[file.cpp:123 Function()] text" through LogInfo without a box.
void LogWithSource(const char* sourceFile, int line, const char* function, const std::string& text, int32_t code);
