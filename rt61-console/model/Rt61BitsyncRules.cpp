/*
 * Plain rules on one channel's setup record, with no device calls. They cover the rate limit and
 * loop band of a rate, the code renumbering done before a send, the two-way mapping between panel
 * choices and setup fields, the GPIO record built from a status read, the packing of the user
 * pattern, and the defaults of a new channel.
 */
#include "rt61/Rt61BitsyncRules.h"

namespace rt61 {

int32_t MaxBitRate(int32_t pcmInputCode) {
    // Codes 15 to 24 take the slow limit, so code 15 gives 22,500,000; codes 0 to 14, 25 and 26
    // (and any other value) give 45,000,000.
    return (pcmInputCode >= 15 && pcmInputCode <= 24) ? kMaxBitRateSlow : kMaxBitRateFast;
}

int32_t LoopBandIndex(int64_t bitRate) {
    struct Band {
        int64_t low, high;
        int32_t index;
    };
    // The bands are contiguous from 50 to 45,000,000. For example, 1,000,000 falls in
    // 800,010..1,600,099 and gives 2.
    static constexpr Band bands[] = {{50, 400009, 0},        {400010, 800009, 1},   {800010, 1600099, 2},
                                     {1600100, 3200099, 3},  {3200100, 5000099, 4}, {5000100, 10000999, 5},
                                     {10001000, 45000000, 6}};
    for (const Band& b : bands)
        if (bitRate >= b.low && bitRate <= b.high) return b.index;
    // A rate below 50 or above 45,000,000 matches no band and gets index 0.
    return 0;
}

devapi::Rt61BitsyncSetup TranslateCodes(const devapi::Rt61BitsyncSetup& setup) {
    devapi::Rt61BitsyncSetup sent = setup;
    // Codes up to 14 go unchanged; input and output codes from 15 up gain 49 (15 becomes 64),
    // while the tape code gains 48 (15 becomes 63).
    if (sent.PcmInputCode > 14) sent.PcmInputCode += 49;
    if (sent.PcmOutputCode > 14) sent.PcmOutputCode += 49;
    if (sent.PcmTapeOutput > 14) sent.PcmTapeOutput += 48;
    return sent;
}

// The loopback flag wins over InputSelect, so a setup with the flag set reads as choice 4 whatever
// its input.
int SourceIndexOf(const devapi::Rt61BitsyncSetup& setup) { return setup.Rt70PcmSimLoopback ? 4 : setup.InputSelect; }

void ApplySourceIndex(devapi::Rt61BitsyncSetup& setup, int sourceIndex) {
    // Choice 4 is stored as input 0 plus the loopback flag, and any other choice clears the flag,
    // so SourceIndexOf returns the same choice.
    if (sourceIndex == 4) {
        setup.InputSelect = 0;
        setup.Rt70PcmSimLoopback = 1;
    } else {
        setup.InputSelect = sourceIndex;
        setup.Rt70PcmSimLoopback = 0;
    }
}

int DetectorIndexOf(const devapi::Rt61BitsyncSetup& setup) {
    if (setup.BitDm == 0) return 0;
    // With BitDm set, only beta 70 reads as choice 2; every other beta, including 0, reads as
    // choice 1.
    return setup.RrcFilterBeta == 70 ? 2 : 1;
}

void ApplyDetectorIndex(devapi::Rt61BitsyncSetup& setup, int detectorIndex) {
    switch (detectorIndex) {
    case 1:
        setup.BitDm = 1;
        setup.RrcFilterBeta = 30;
        break;
    case 2:
        setup.BitDm = 1;
        setup.RrcFilterBeta = 70;
        break;
    // An index other than 1 or 2 falls back to integrate-and-dump with beta 0.
    default:
        setup.BitDm = 0;
        setup.RrcFilterBeta = 0;
        break;
    }
}

devapi::Rt61Gpio BuildGpioSetup(const devapi::Rt61Gpio& status, int channel, const devapi::Rt61BitsyncSetup& setup) {
    // The record starts as the status just read, so the other channel's words and loopback bit are
    // kept.
    devapi::Rt61Gpio gpio = status;
    // Channel 0 writes Words 0, 2, 4 and 6 with 5, 6, 5, 6; any other channel number writes Words
    // 1, 3, 5 and 7.
    const int own = channel == 0 ? 0 : 1;
    const int32_t values[4] = {5, 6, 5, 6};
    for (int i = 0; i < 4; ++i) gpio.Words[own + 2 * i] = values[i];

    const int32_t bit = 1 << own;
    // Only the two low loopback bits survive. For channel 1 (bit 2) with status 1, the result is 3
    // when input 0 is looped and 1 otherwise.
    int32_t loopback = status.LoopbackBits & 0x3;
    if (setup.InputSelect == 0 && setup.Rt70PcmSimLoopback)
        loopback |= bit;
    else
        loopback &= ~bit;
    gpio.LoopbackBits = loopback;

    for (uint8_t& e : gpio.Enables) e = 1;
    // Flags[i] takes bit i of 0xCC, so Flags 2, 3, 6 and 7 are 1 and the rest are 0.
    for (int i = 0; i < 8; ++i) gpio.Flags[i] = (0xCC >> i) & 1;
    return gpio;
}

uint32_t UserPattern(const devapi::Rt61BitsyncSetup& setup) {
    uint32_t v = 0;
    // Each byte shifts the earlier ones up by eight bits, so byte 0 ends up most significant.
    for (uint8_t b : setup.BertUserPattern) v = (v << 8) | b;
    return v;
}

void SetUserPattern(devapi::Rt61BitsyncSetup& setup, uint32_t pattern) {
    // Byte i takes bits 8*(3-i) and up, so 0x01020304 is stored as 01, 02, 03, 04.
    for (int i = 0; i < 4; ++i) setup.BertUserPattern[i] = static_cast<uint8_t>(pattern >> (8 * (3 - i)));
}

devapi::Rt61BitsyncSetup DefaultSetup(int channel) {
    devapi::Rt61BitsyncSetup s{};
    // Channel 0 starts at 1,000,000 and every other channel at 2,000,000.
    s.Bitrate = channel == 0 ? 1000000 : 2000000;
    // Per the text tables, LoopBw 3 shows as "0.10" and pattern 11 as "PRN 15".
    s.LoopBw = 3;
    s.BertPatternSelect = 11;
    s.BertUserPatLengthMinus1 = 31;
    SetUserPattern(s, 0xFE6B2840u);
    return s;
}

}  // namespace rt61
