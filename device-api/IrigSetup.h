#pragma once
// The IRIG time-code reader as both card libraries see it: the setup record a console
// keeps per card and passes whole by address, the track word that follows it in the
// card record, and the status and time the libraries report.
#include <cstddef>
#include <cstdint>

namespace devapi {

// Reader code indices (SourceFormat, GeneratorFormat).
inline constexpr int32_t kIrigFormatB = 0;
inline constexpr int32_t kIrigFormatA = 1;
inline constexpr int32_t kIrigFormatG = 2;
inline constexpr int32_t kIrigFormatCount = 3;

// Track indices (the word after the record; never sent to a library).
inline constexpr int32_t kIrigTrackRealtime = 0;
inline constexpr int32_t kIrigTrackHalfRate = 1;
inline constexpr int32_t kIrigTrackTwiceRate = 2;
inline constexpr int32_t kIrigTrackCount = 3;

// Status codes from the GetIrigStatus calls. A library may report other values;
// callers must treat anything outside 0..5 as having no text.
inline constexpr int32_t kIrigStatusOff = 0;
inline constexpr int32_t kIrigStatusOk = 1;
inline constexpr int32_t kIrigStatusBusy = 2;
inline constexpr int32_t kIrigStatusFlywheel = 3;
inline constexpr int32_t kIrigStatusError = 4;
inline constexpr int32_t kIrigStatusRtc = 5;
inline constexpr int32_t kIrigStatusCount = 6;

// GetIrigNowtime reports seconds from the start of the current local year, 1 January
// being day 1 (so day 1 begins at 86,400 s). Valid from 0 to 367 days; a library may
// still report something else, including a value that is not finite.
inline constexpr double kIrigSecondsPerDay = 86400.0;
inline constexpr double kIrigMaxSecondsOfYear = 367.0 * kIrigSecondsPerDay;  // 31,708,800

// Library calls on the IRIG reader answer 0 for success.
inline constexpr int32_t kIrigCallOk = 0;

// 20 bytes, little-endian; passed by address to the LoadIrigSetup calls. Flags are
// bytes (0 or 1) rather than bool so a stray value from outside is never undefined.
struct IrigSetup {
    int32_t SourceFormat = kIrigFormatB;
    uint8_t SourceExternal = 0;  // 1: external IRIG input; 0: the card's real-time clock
    uint8_t FlywheelEnabled = 1;
    uint8_t Padding6[2] = {0, 0};
    int32_t GeneratorFormat = kIrigFormatB;  // kept in setup files, not shown
    int32_t Reserved[2] = {0, 0};
};
static_assert(sizeof(IrigSetup) == 20);
static_assert(offsetof(IrigSetup, SourceFormat) == 0);
static_assert(offsetof(IrigSetup, SourceExternal) == 4);
static_assert(offsetof(IrigSetup, FlywheelEnabled) == 5);
static_assert(offsetof(IrigSetup, GeneratorFormat) == 8);
static_assert(offsetof(IrigSetup, Reserved) == 12);

// The record as a card keeps it: the setup, then the track word and one reserved word.
struct IrigCardSetup {
    IrigSetup Setup;
    int32_t Track = kIrigTrackRealtime;
    int32_t Reserved = 0;
};
static_assert(sizeof(IrigCardSetup) == 28);
static_assert(offsetof(IrigCardSetup, Track) == 20);
static_assert(offsetof(IrigCardSetup, Reserved) == 24);

}  // namespace devapi
