#pragma once
// Rules on one channel's setup that do not depend on a device: rate limits, the loop
// bandwidth band of a rate, the code translation the library expects, the mapping of
// the panel's source and detector choices, and the general-purpose I/O record an apply
// sends.
#include <cstdint>

#include "deviceapi/Rt61Api.h"

namespace rt61 {

inline constexpr int32_t kMinBitRate = 10;
inline constexpr int32_t kMaxBitRateFast = 45000000;
inline constexpr int32_t kMaxBitRateSlow = 22500000;  // biphase, RZ and delay-modulation codes

// Highest rate the card takes with this input code (index 0..26).
int32_t MaxBitRate(int32_t pcmInputCode);
// Narrowest loop bandwidth index the rate allows.
int32_t LoopBandIndex(int64_t bitRate);

// The setup as the library wants it: code indices above 14 shifted to its numbering.
devapi::Rt61BitsyncSetup TranslateCodes(const devapi::Rt61BitsyncSetup& setup);

// Panel source choice 0..4 ("PCM Sim Ch" = 4 is input 0 with the simulator looped in).
int SourceIndexOf(const devapi::Rt61BitsyncSetup& setup);
void ApplySourceIndex(devapi::Rt61BitsyncSetup& setup, int sourceIndex);
// Panel detector choice 0..2 (integrate-and-dump, RRC 0.3, RRC 0.7).
int DetectorIndexOf(const devapi::Rt61BitsyncSetup& setup);
void ApplyDetectorIndex(devapi::Rt61BitsyncSetup& setup, int detectorIndex);

// The GPIO record an apply of `channel` sends, built from the status just read.
devapi::Rt61Gpio BuildGpioSetup(const devapi::Rt61Gpio& status, int channel, const devapi::Rt61BitsyncSetup& setup);

// The user test pattern as one number, most significant byte first, and back.
uint32_t UserPattern(const devapi::Rt61BitsyncSetup& setup);
void SetUserPattern(devapi::Rt61BitsyncSetup& setup, uint32_t pattern);

// Defaults of a fresh channel.
devapi::Rt61BitsyncSetup DefaultSetup(int channel);

}  // namespace rt61
