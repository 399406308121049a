#pragma once
// Colours are kept as Windows colour values: blue in the high byte, red in the low byte
// (6697729 is the panels' dark blue, 65535 yellow, 16777215 white).
#include <QColor>
#include <cstdint>

namespace inhouse {

QColor ColorFromWindows(uint32_t value);
uint32_t WindowsFromColor(const QColor& color);

namespace WindowsColors {
inline constexpr uint32_t kBlack = 0x000000;
inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kRed = 0x0000FF;
inline constexpr uint32_t kLime = 0x00FF00;
inline constexpr uint32_t kGreen = 0x008000;
inline constexpr uint32_t kYellow = 0x00FFFF;
inline constexpr uint32_t kBlue = 0xFF0000;
inline constexpr uint32_t kGray = 0x808080;
inline constexpr uint32_t kSilver = 0xC0C0C0;
}  // namespace WindowsColors

}  // namespace inhouse
