#pragma once
// The Rt61 card library ("RT61DLL"): its 13 entry points and the records they pass.
// Everything here is the library boundary only; defaults chosen by the console, code
// translation and what the status bits mean to an operator live in the console's model.
// All records are little-endian with the exact sizes and offsets pinned below.
#include <cstddef>
#include <cstdint>

#include "deviceapi/IrigSetup.h"

namespace devapi {

inline constexpr int kRt61MaxReportedCards = 8;  // size of the open call's two arrays
inline constexpr int kRt61ChannelsPerCard = 2;

// Bitsync setup as SetRt61Setup takes it (76 bytes). Field names are also the setup
// file keys. Code fields carry the wire values: indices 0..14 as they are, higher
// input/output code indices + 49 and higher tape output indices + 48.
struct Rt61BitsyncSetup {
    int32_t BitDm = 0;           // 0: integrate-and-dump; else root-raised-cosine
    int32_t InputImpedence = 0;  // 0..3
    int32_t InputSelect = 0;     // 0..3; 3 is the internal PRN source
    int32_t Bitrate = 0;         // bits per second
    int32_t PcmInputCode = 0;
    int32_t PcmOutputCode = 0;
    int32_t PcmTapeOutput = 0;
    int32_t LoopBw = 0;  // 0..7
    uint8_t DisableOutputOnPllUnlock = 0;
    uint8_t DisableOutputAnEsno5 = 0;
    uint8_t DisableOnTapeOutOn = 0;
    uint8_t EnhancedAcqMode = 0;
    int32_t RrcFilterBeta = 0;      // hundredths
    int32_t BertPatternSelect = 0;  // 0..19; 18 is the user pattern
    uint8_t BertForceError = 0;
    uint8_t BertInvert = 0;
    uint8_t BertEnable = 0;
    uint8_t Padding47 = 0;
    int32_t BertUserPatLengthMinus1 = 0;  // 0..31
    uint8_t CombinerEnabled = 0;
    uint8_t BertUserPattern[4] = {0, 0, 0, 0};  // most significant byte first; file keys "RrcFilterBeta_0".."_3"
    uint8_t Padding57[3] = {0, 0, 0};
    int32_t PcmOutClockPhase = 0;   // 0..3
    int32_t TapeOutClockPhase = 0;  // 0..3
    int32_t ModInputSelectM1 = 0;
    uint8_t DiffSelectedM1 = 0;
    uint8_t IntPrnSrcM1 = 0;
    uint8_t PcmOutM1 = 0;
    uint8_t Rt70PcmSimLoopback = 0;  // PCM simulator into this channel; only with InputSelect 0
};
static_assert(sizeof(Rt61BitsyncSetup) == 76);
static_assert(offsetof(Rt61BitsyncSetup, BitDm) == 0);
static_assert(offsetof(Rt61BitsyncSetup, InputImpedence) == 4);
static_assert(offsetof(Rt61BitsyncSetup, InputSelect) == 8);
static_assert(offsetof(Rt61BitsyncSetup, Bitrate) == 12);
static_assert(offsetof(Rt61BitsyncSetup, PcmInputCode) == 16);
static_assert(offsetof(Rt61BitsyncSetup, PcmOutputCode) == 20);
static_assert(offsetof(Rt61BitsyncSetup, PcmTapeOutput) == 24);
static_assert(offsetof(Rt61BitsyncSetup, LoopBw) == 28);
static_assert(offsetof(Rt61BitsyncSetup, DisableOutputOnPllUnlock) == 32);
static_assert(offsetof(Rt61BitsyncSetup, DisableOutputAnEsno5) == 33);
static_assert(offsetof(Rt61BitsyncSetup, DisableOnTapeOutOn) == 34);
static_assert(offsetof(Rt61BitsyncSetup, EnhancedAcqMode) == 35);
static_assert(offsetof(Rt61BitsyncSetup, RrcFilterBeta) == 36);
static_assert(offsetof(Rt61BitsyncSetup, BertPatternSelect) == 40);
static_assert(offsetof(Rt61BitsyncSetup, BertForceError) == 44);
static_assert(offsetof(Rt61BitsyncSetup, BertInvert) == 45);
static_assert(offsetof(Rt61BitsyncSetup, BertEnable) == 46);
static_assert(offsetof(Rt61BitsyncSetup, Padding47) == 47);
static_assert(offsetof(Rt61BitsyncSetup, BertUserPatLengthMinus1) == 48);
static_assert(offsetof(Rt61BitsyncSetup, CombinerEnabled) == 52);
static_assert(offsetof(Rt61BitsyncSetup, BertUserPattern) == 53);
static_assert(offsetof(Rt61BitsyncSetup, Padding57) == 57);
static_assert(offsetof(Rt61BitsyncSetup, PcmOutClockPhase) == 60);
static_assert(offsetof(Rt61BitsyncSetup, TapeOutClockPhase) == 64);
static_assert(offsetof(Rt61BitsyncSetup, ModInputSelectM1) == 68);
static_assert(offsetof(Rt61BitsyncSetup, DiffSelectedM1) == 72);
static_assert(offsetof(Rt61BitsyncSetup, IntPrnSrcM1) == 73);
static_assert(offsetof(Rt61BitsyncSetup, PcmOutM1) == 74);
static_assert(offsetof(Rt61BitsyncSetup, Rt70PcmSimLoopback) == 75);

// General-purpose I/O record (60 bytes), the same for ReadRt61GpioStatus and
// SetRt61GpioSetup. Channel 0 owns Words 0, 2, 4, 6; channel 1 owns 1, 3, 5, 7.
struct Rt61Gpio {
    int32_t Words[8] = {};
    int32_t Spare[3] = {};
    int32_t LoopbackBits = 0;  // bit 0: channel 0, bit 1: channel 1 (PCM simulator loopback)
    uint8_t Enables[4] = {};
    uint8_t Flags[8] = {};
};
static_assert(sizeof(Rt61Gpio) == 60);
static_assert(offsetof(Rt61Gpio, Words) == 0);
static_assert(offsetof(Rt61Gpio, Spare) == 32);
static_assert(offsetof(Rt61Gpio, LoopbackBits) == 44);
static_assert(offsetof(Rt61Gpio, Enables) == 48);
static_assert(offsetof(Rt61Gpio, Flags) == 52);

// One channel's signal-quality record (16 bytes). Unnamed bytes are the library's own.
struct Rt61SignalQuality {
    uint8_t Reserved0 = 0;
    uint8_t PatternSync = 0;  // test-pattern correlator in sync
    uint8_t Reserved2[3] = {};
    uint8_t QualityAboveThreshold = 0;
    uint8_t PllLocked = 0;
    uint8_t SignalAboveThreshold = 0;
    uint8_t Reserved8[8] = {};
};
static_assert(sizeof(Rt61SignalQuality) == 16);
static_assert(offsetof(Rt61SignalQuality, PatternSync) == 1);
static_assert(offsetof(Rt61SignalQuality, QualityAboveThreshold) == 5);
static_assert(offsetof(Rt61SignalQuality, PllLocked) == 6);
static_assert(offsetof(Rt61SignalQuality, SignalAboveThreshold) == 7);

// ReadRt61LaFspEsnoStatus fills a 48-byte block: channel c's record at byte 16*c.
struct Rt61SignalQualityBlock {
    Rt61SignalQuality Channel[3];
};
static_assert(sizeof(Rt61SignalQualityBlock) == 48);

// Voltage status (40 bytes): the card's supplies; only the fault flag is read.
struct Rt61VoltsStatus {
    uint8_t Reserved0[36] = {};
    uint8_t VoltageFault = 0;  // 0: all supply voltages good
    uint8_t Reserved37[3] = {};
};
static_assert(sizeof(Rt61VoltsStatus) == 40);
static_assert(offsetof(Rt61VoltsStatus, VoltageFault) == 36);

// Setup in force (116 bytes), read back after every apply; the console keeps it
// without interpreting it.
struct Rt61SetupInForce {
    uint8_t Bytes[116] = {};
};
static_assert(sizeof(Rt61SetupInForce) == 116);

// Bit-error-rate test status (48 bytes).
struct Rt61BertStatus {
    uint8_t Reserved0[16] = {};
    double ErrorCount = 0.0;
    double BitsCounted = 0.0;
    uint8_t Reserved32[16] = {};
};
static_assert(sizeof(Rt61BertStatus) == 48);
static_assert(offsetof(Rt61BertStatus, ErrorCount) == 16);
static_assert(offsetof(Rt61BertStatus, BitsCounted) == 24);

// Detector status (64 bytes). Percentages are whole numbers 0..100.
struct Rt61DetectorStatus {
    uint8_t Reserved0[8] = {};
    double EbNo = 0.0;  // dB
    int32_t Definite0s = 0;
    int32_t Strong0s = 0;
    int32_t Reserved24[2] = {};
    int32_t Definite1s = 0;
    int32_t Strong1s = 0;
    int32_t Reserved40[2] = {};
    int32_t OnesDensity = 0;
    int32_t Reserved52 = 0;
    double AgcThreshold = 0.0;  // volts
};
static_assert(sizeof(Rt61DetectorStatus) == 64);
static_assert(offsetof(Rt61DetectorStatus, EbNo) == 8);
static_assert(offsetof(Rt61DetectorStatus, Definite0s) == 16);
static_assert(offsetof(Rt61DetectorStatus, Strong0s) == 20);
static_assert(offsetof(Rt61DetectorStatus, Definite1s) == 32);
static_assert(offsetof(Rt61DetectorStatus, Strong1s) == 36);
static_assert(offsetof(Rt61DetectorStatus, OnesDensity) == 48);
static_assert(offsetof(Rt61DetectorStatus, AgcThreshold) == 56);

// Entry point types. Card and channel numbers are 0-based. The IRIG calls and the open
// and close calls answer 0 for success; the bitsync calls answer non-zero for success.
extern "C" {
typedef int32_t (*Rt61ApiOpenFn)(uint8_t* unused, int32_t* cardCount, int32_t firstPresent[kRt61MaxReportedCards],
                                 int32_t secondPresent[kRt61MaxReportedCards]);
typedef int32_t (*Rt61ApiCloseFn)();
typedef int32_t (*Rt61ApiGetIrigStatusFn)(int32_t card, int32_t* status);
typedef int32_t (*Rt61ApiGetIrigNowtimeFn)(int32_t card, double* secondsOfYear);
typedef int32_t (*Rt61ApiLoadIrigSetupFn)(int32_t card, const IrigSetup* setup);
typedef uint8_t (*ReadRt61LaFspEsnoStatusFn)(int32_t card, int32_t channel, Rt61SignalQualityBlock* block);
typedef uint8_t (*ReadRt61VoltsStatusFn)(int32_t card, int32_t channel, Rt61VoltsStatus* status);
typedef uint8_t (*ReadRt61CurrentSetupStatusFn)(int32_t card, int32_t channel, Rt61SetupInForce* status);
typedef uint8_t (*ReadRt61RxBertStatusFn)(int32_t card, int32_t channel, Rt61BertStatus* status);
typedef uint8_t (*ReadRt61ExtendedStatusFn)(int32_t card, int32_t channel, Rt61DetectorStatus* status);
typedef uint8_t (*ReadRt61GpioStatusFn)(int32_t card, Rt61Gpio* status);
typedef uint8_t (*SetRt61GpioSetupFn)(int32_t card, const Rt61Gpio* setup);
typedef uint8_t (*SetRt61SetupFn)(int32_t card, int32_t channel, const Rt61BitsyncSetup* setup);
}

// Exact export names, in the order a console binds them.
inline constexpr const char* kRt61ApiOpen = "Rt61ApiOpen";
inline constexpr const char* kRt61ApiClose = "Rt61ApiClose";
inline constexpr const char* kRt61ApiGetIrigStatus = "Rt61ApiGetIrigStatus";
inline constexpr const char* kRt61ApiGetIrigNowtime = "Rt61ApiGetIrigNowtime";
inline constexpr const char* kRt61ApiLoadIrigSetup = "Rt61ApiLoadIrigSetup";
inline constexpr const char* kReadRt61LaFspEsnoStatus = "ReadRt61LaFspEsnoStatus";
inline constexpr const char* kReadRt61VoltsStatus = "ReadRt61VoltsStatus";
inline constexpr const char* kReadRt61CurrentSetupStatus = "ReadRt61CurrentSetupStatus";
inline constexpr const char* kReadRt61RxBertStatus = "ReadRt61RxBertStatus";
inline constexpr const char* kReadRt61ExtendedStatus = "ReadRt61ExtendedStatus";
inline constexpr const char* kReadRt61GpioStatus = "ReadRt61GpioStatus";
inline constexpr const char* kSetRt61GpioSetup = "SetRt61GpioSetup";
inline constexpr const char* kSetRt61Setup = "SetRt61Setup";

inline constexpr int kRt61ExportCount = 13;
inline constexpr const char* kRt61ExportNames[kRt61ExportCount] = {kRt61ApiOpen,          kRt61ApiClose,
                                                                   kRt61ApiGetIrigStatus, kRt61ApiGetIrigNowtime,
                                                                   kRt61ApiLoadIrigSetup, kReadRt61LaFspEsnoStatus,
                                                                   kReadRt61VoltsStatus,  kReadRt61CurrentSetupStatus,
                                                                   kReadRt61RxBertStatus, kReadRt61ExtendedStatus,
                                                                   kReadRt61GpioStatus,   kSetRt61GpioSetup,
                                                                   kSetRt61Setup};

// Optional: a substitute library that simulates the cards exports it and answers what
// it is ("RT61 card simulator ..."). A maker's library has none and is taken as hardware.
extern "C" typedef const char* (*Rt61ApiSimulatorNameFn)();
inline constexpr const char* kRt61ApiSimulatorName = "Rt61ApiSimulatorName";

// The library's file name on a station, and its stem.
inline constexpr const char* kRt61LibraryName = "RT61DLL.DLL";
inline constexpr const char* kRt61LibraryStem = "RT61DLL";

}  // namespace devapi
