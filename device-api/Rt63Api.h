#pragma once
// The Rt63 card library ("RT63DLL"): its 26 entry points and the records they pass.
// Only the library boundary lives here; the console's defaults, name tables and
// wrappers belong to its model. Records are little-endian with the sizes and offsets
// pinned below.
#include <cstddef>
#include <cstdint>

#include "deviceapi/IrigSetup.h"

namespace devapi {

inline constexpr int kRt63MaxReportedCards = 8;  // size of the open call's two arrays

// Every entry point answers 0 for success; anything else is a failure.
inline constexpr int32_t kRt63CallOk = 0;

// Offset frequency, signal voltage and Es/No come back as decimal texts in a buffer the
// caller provides: 18 bytes, so at most 17 characters and the terminator. A library
// must never write more.
inline constexpr int kRt63TextBufferSize = 18;
inline constexpr int kRt63MaxTextLength = kRt63TextBufferSize - 1;

// Lock status from Rt63ApiGetBitsyncStatus. A library may report other values;
// callers must cope with anything outside 0..5.
inline constexpr int32_t kRt63LockNoClockNoSignal = 0;
inline constexpr int32_t kRt63LockSearch = 1;
inline constexpr int32_t kRt63LockLocked = 2;
inline constexpr int32_t kRt63LockLockedMarginal = 3;  // locked, shown as a caution
inline constexpr int32_t kRt63LockError = 4;
inline constexpr int32_t kRt63LockDoesNotExist = 5;
inline constexpr int32_t kRt63LockStatusCount = 6;

// Rt63ApiGetBitsyncMaxInputSource: a card answering above this has the extended inputs.
inline constexpr int32_t kRt63BasicMaxInputSource = 3;
inline constexpr int32_t kRt63InputSourceCount = 13;  // InputSource indices 0..12

// Bitsync setup (36 bytes) as Rt63ApiLoadBitsyncSetup takes it. Index fields refer to
// the console's name tables; flags are bytes 0 or 1.
struct Rt63BitsyncSetup {
    int32_t Model = 0;          // 0..6
    int32_t InputSource = 0;    // 0..12
    int32_t InputCode = 0;      // 0..31
    int32_t OutputCode = 0;     // 0..18
    int32_t LoopBandwidth = 0;  // table index; -1 and 8 also occur
    int32_t BitRate = 0;        // bits per second
    uint8_t BitDecisionDetector = 0;
    uint8_t QuickReactMode = 0;
    uint8_t StartupAutoTestEnabled = 0;
    uint8_t Pattern15Bit = 0;
    uint8_t NrzlDcOutputDisabledAtSymbolUnlock = 0;
    uint8_t NrzlDcOutputDisabledAtEsNo5Db = 0;
    uint8_t PcmEncoderOutputDisabledAtSymbolUnlock = 0;
    uint8_t PcmEncoderOutputDisabledAtEsNo5Db = 0;
    uint8_t BerTestingEnabled = 0;
    uint8_t ExtBerMode = 0;
    uint8_t KnownErrorMode = 0;
    uint8_t Do90DegClkOut = 0;
};
static_assert(sizeof(Rt63BitsyncSetup) == 36);
static_assert(offsetof(Rt63BitsyncSetup, Model) == 0);
static_assert(offsetof(Rt63BitsyncSetup, InputSource) == 4);
static_assert(offsetof(Rt63BitsyncSetup, InputCode) == 8);
static_assert(offsetof(Rt63BitsyncSetup, OutputCode) == 12);
static_assert(offsetof(Rt63BitsyncSetup, LoopBandwidth) == 16);
static_assert(offsetof(Rt63BitsyncSetup, BitRate) == 20);
static_assert(offsetof(Rt63BitsyncSetup, BitDecisionDetector) == 24);
static_assert(offsetof(Rt63BitsyncSetup, QuickReactMode) == 25);
static_assert(offsetof(Rt63BitsyncSetup, StartupAutoTestEnabled) == 26);
static_assert(offsetof(Rt63BitsyncSetup, Pattern15Bit) == 27);
static_assert(offsetof(Rt63BitsyncSetup, NrzlDcOutputDisabledAtSymbolUnlock) == 28);
static_assert(offsetof(Rt63BitsyncSetup, NrzlDcOutputDisabledAtEsNo5Db) == 29);
static_assert(offsetof(Rt63BitsyncSetup, PcmEncoderOutputDisabledAtSymbolUnlock) == 30);
static_assert(offsetof(Rt63BitsyncSetup, PcmEncoderOutputDisabledAtEsNo5Db) == 31);
static_assert(offsetof(Rt63BitsyncSetup, BerTestingEnabled) == 32);
static_assert(offsetof(Rt63BitsyncSetup, ExtBerMode) == 33);
static_assert(offsetof(Rt63BitsyncSetup, KnownErrorMode) == 34);
static_assert(offsetof(Rt63BitsyncSetup, Do90DegClkOut) == 35);

// Bits of the five bytes of Rt63ApiGetBIT. A set bit reports the item as good.
namespace rt63bit {
// Byte 0: built-in test.
inline constexpr uint8_t kOverallHealth = 1u << 0;
inline constexpr uint8_t kPowerUpBit = 1u << 1;
inline constexpr uint8_t kHardware = 1u << 3;
inline constexpr uint8_t kSerial = 1u << 4;
inline constexpr uint8_t kPowerSource = 1u << 5;
inline constexpr uint8_t kSynchronization = 1u << 7;
// Byte 1: communications.
inline constexpr uint8_t kCommsProtocol = 1u << 1;
inline constexpr uint8_t kCommsSyntax = 1u << 2;
inline constexpr uint8_t kCommsSemantic = 1u << 3;
inline constexpr uint8_t kCommsOverflow = 1u << 4;
// Byte 2: the card's software version, whole byte.
// Byte 3: PCM generator.
inline constexpr uint8_t kGenSymbolTracker = 1u << 1;
inline constexpr uint8_t kGenOffsetFrequency = 1u << 2;
inline constexpr uint8_t kGenEsNoInRange = 1u << 3;
inline constexpr uint8_t kGenSignalInRange = 1u << 4;
inline constexpr uint8_t kGenLinkAnalysisActive = 1u << 6;
// Byte 4: power monitor.
inline constexpr uint8_t kPowerVcc5 = 1u << 0;
inline constexpr uint8_t kPowerPlus12 = 1u << 1;
inline constexpr uint8_t kPowerMinus12 = 1u << 2;
inline constexpr uint8_t kPowerPlus5Ref = 1u << 3;
inline constexpr uint8_t kPowerMinus5Ref = 1u << 4;
inline constexpr uint8_t kPowerPlus3v3 = 1u << 5;
}  // namespace rt63bit

// Entry point types. Every call naming a card takes its index (0-based) first. The
// three text calls write at most kRt63TextBufferSize bytes including the terminator.
extern "C" {
typedef int32_t (*Rt63ApiOpenFn)(uint8_t* unused, int32_t* cardCount, int32_t bitsyncCount[kRt63MaxReportedCards],
                                 int32_t secondValue[kRt63MaxReportedCards]);
typedef int32_t (*Rt63ApiCloseFn)();
typedef int32_t (*Rt63ApiGetIrigStatusFn)(int32_t card, int32_t* status);
typedef int32_t (*Rt63ApiGetIrigNowtimeFn)(int32_t card, double* secondsOfYear);
typedef int32_t (*Rt63ApiLoadIrigSetupFn)(int32_t card, const IrigSetup* setup);
// In: the caller's preset (3); out: the highest input source index the card offers.
typedef int32_t (*Rt63ApiGetBitsyncMaxInputSourceFn)(int32_t card, int32_t* maxInputSource);
// In: the last status the caller read; out: the lock status.
typedef int32_t (*Rt63ApiGetBitsyncStatusFn)(int32_t card, int32_t* lockStatus);
typedef int32_t (*Rt63ApiLoadBitsyncSetupFn)(int32_t card, const Rt63BitsyncSetup* setup);
typedef int32_t (*Rt63ApiGetBitsyncOptionsFn)(int32_t card, uint8_t* optionA, uint8_t* linkAnalysisFitted);
typedef int32_t (*Rt63ApiGetBitsyncProgrammedBitRateFn)(int32_t card, int32_t* bitRate);
typedef int32_t (*Rt63ApiGetBitsyncProgrammedInputCodeFn)(int32_t card, int32_t* inputCode);
typedef int32_t (*Rt63ApiGetBitsyncProgrammedOutputCodeFn)(int32_t card, int32_t* outputCode);
typedef int32_t (*Rt63ApiGetBitsyncProgrammedLoopBwFn)(int32_t card, int32_t* loopBandwidth);
typedef int32_t (*Rt63ApiGetBitSyncOperationalStatusFn)(int32_t card, uint8_t* flag0, uint8_t* flag1, uint8_t* flag2,
                                                        uint8_t* flag3);
typedef int32_t (*Rt63ApiGetBITFn)(int32_t card, uint8_t* byte0, uint8_t* byte1, uint8_t* byte2, uint8_t* byte3,
                                   uint8_t* byte4);
typedef int32_t (*Rt63ApiGetLinkAnalysisBitCountFn)(int32_t card, uint32_t* bitCount);
typedef int32_t (*Rt63ApiGetLinkAnalysisErrorCountFn)(int32_t card, uint32_t* errorCount);
typedef int32_t (*Rt63ApiGetGetOffsetFrequencyFn)(int32_t card, char* text);  // Hz
typedef int32_t (*Rt63ApiGetSignalVoltageFn)(int32_t card, char* text);       // volts
typedef int32_t (*Rt63ApiGetEstimatedEsNoFn)(int32_t card, char* text);       // dB
// Flag 0: PRN correlator out of lock; 1: correlator lost sync since the test began;
// 2: error count overflowed. Non-zero means the condition holds.
typedef int32_t (*Rt63ApiGetLinkAnalysisOperationalStatusFn)(int32_t card, uint8_t* flag0, uint8_t* flag1,
                                                             uint8_t* flag2);
typedef int32_t (*Rt63ApiSetBitsyncQuickReactModeFn)(int32_t card, uint8_t mode);
typedef int32_t (*Rt63ApiGetBsEnableFspOptionFn)(int32_t card, uint8_t* fitted);
typedef int32_t (*Rt63ApiEnableBsFspSigQualModeFn)(int32_t card);
typedef int32_t (*Rt63ApiDisableBsFspSigQualModeFn)(int32_t card);
typedef int32_t (*Rt63ApiGetBsFspCountFn)(int32_t card, uint32_t* count);
}

// Exact export names, in the order a console binds them.
inline constexpr const char* kRt63ApiOpen = "Rt63ApiOpen";
inline constexpr const char* kRt63ApiClose = "Rt63ApiClose";
inline constexpr const char* kRt63ApiGetIrigStatus = "Rt63ApiGetIrigStatus";
inline constexpr const char* kRt63ApiGetIrigNowtime = "Rt63ApiGetIrigNowtime";
inline constexpr const char* kRt63ApiLoadIrigSetup = "Rt63ApiLoadIrigSetup";
inline constexpr const char* kRt63ApiGetBitsyncMaxInputSource = "Rt63ApiGetBitsyncMaxInputSource";
inline constexpr const char* kRt63ApiGetBitsyncStatus = "Rt63ApiGetBitsyncStatus";
inline constexpr const char* kRt63ApiLoadBitsyncSetup = "Rt63ApiLoadBitsyncSetup";
inline constexpr const char* kRt63ApiGetBitsyncOptions = "Rt63ApiGetBitsyncOptions";
inline constexpr const char* kRt63ApiGetBitsyncProgrammedBitRate = "Rt63ApiGetBitsyncProgrammedBitRate";
inline constexpr const char* kRt63ApiGetBitsyncProgrammedInputCode = "Rt63ApiGetBitsyncProgrammedInputCode";
inline constexpr const char* kRt63ApiGetBitsyncProgrammedOutputCode = "Rt63ApiGetBitsyncProgrammedOutputCode";
inline constexpr const char* kRt63ApiGetBitsyncProgrammedLoopBw = "Rt63ApiGetBitsyncProgrammedLoopBw";
inline constexpr const char* kRt63ApiGetBitSyncOperationalStatus = "Rt63ApiGetBitSyncOperationalStatus";
inline constexpr const char* kRt63ApiGetBIT = "Rt63ApiGetBIT";
inline constexpr const char* kRt63ApiGetLinkAnalysisBitCount = "Rt63ApiGetLinkAnalysisBitCount";
inline constexpr const char* kRt63ApiGetLinkAnalysisErrorCount = "Rt63ApiGetLinkAnalysisErrorCount";
inline constexpr const char* kRt63ApiGetGetOffsetFrequency = "Rt63ApiGetGetOffsetFrequency";
inline constexpr const char* kRt63ApiGetSignalVoltage = "Rt63ApiGetSignalVoltage";
inline constexpr const char* kRt63ApiGetEstimatedEsNo = "Rt63ApiGetEstimatedEsNo";
inline constexpr const char* kRt63ApiGetLinkAnalysisOperationalStatus = "Rt63ApiGetLinkAnalysisOperationalStatus";
inline constexpr const char* kRt63ApiSetBitsyncQuickReactMode = "Rt63ApiSetBitsyncQuickReactMode";
inline constexpr const char* kRt63ApiGetBsEnableFspOption = "Rt63ApiGetBsEnableFspOption";
inline constexpr const char* kRt63ApiEnableBsFspSigQualMode = "Rt63ApiEnableBsFspSigQualMode";
inline constexpr const char* kRt63ApiDisableBsFspSigQualMode = "Rt63ApiDisableBsFspSigQualMode";
inline constexpr const char* kRt63ApiGetBsFspCount = "Rt63ApiGetBsFspCount";

inline constexpr int kRt63ExportCount = 26;
inline constexpr const char* kRt63ExportNames[kRt63ExportCount] = {kRt63ApiOpen,
                                                                   kRt63ApiClose,
                                                                   kRt63ApiGetIrigStatus,
                                                                   kRt63ApiGetIrigNowtime,
                                                                   kRt63ApiLoadIrigSetup,
                                                                   kRt63ApiGetBitsyncMaxInputSource,
                                                                   kRt63ApiGetBitsyncStatus,
                                                                   kRt63ApiLoadBitsyncSetup,
                                                                   kRt63ApiGetBitsyncOptions,
                                                                   kRt63ApiGetBitsyncProgrammedBitRate,
                                                                   kRt63ApiGetBitsyncProgrammedInputCode,
                                                                   kRt63ApiGetBitsyncProgrammedOutputCode,
                                                                   kRt63ApiGetBitsyncProgrammedLoopBw,
                                                                   kRt63ApiGetBitSyncOperationalStatus,
                                                                   kRt63ApiGetBIT,
                                                                   kRt63ApiGetLinkAnalysisBitCount,
                                                                   kRt63ApiGetLinkAnalysisErrorCount,
                                                                   kRt63ApiGetGetOffsetFrequency,
                                                                   kRt63ApiGetSignalVoltage,
                                                                   kRt63ApiGetEstimatedEsNo,
                                                                   kRt63ApiGetLinkAnalysisOperationalStatus,
                                                                   kRt63ApiSetBitsyncQuickReactMode,
                                                                   kRt63ApiGetBsEnableFspOption,
                                                                   kRt63ApiEnableBsFspSigQualMode,
                                                                   kRt63ApiDisableBsFspSigQualMode,
                                                                   kRt63ApiGetBsFspCount};

// Optional: a substitute library that simulates the cards exports it and answers what
// it is ("RT63 card simulator ..."). A maker's library has none and is taken as hardware.
extern "C" typedef const char* (*Rt63ApiSimulatorNameFn)();
inline constexpr const char* kRt63ApiSimulatorName = "Rt63ApiSimulatorName";

// The library's file name on a station, and its stem.
inline constexpr const char* kRt63LibraryName = "RT63DLL.DLL";
inline constexpr const char* kRt63LibraryStem = "RT63DLL";

}  // namespace devapi
