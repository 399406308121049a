// A scripted stand-in of the card library: every entry point answers from the control
// block, so model tests can set exactly the values a case needs.
#include "FakeRt63Dll.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "deviceapi/Rt63Api.h"

using namespace devapi;

namespace {
// One control block serves every export; tests reach it through FakeRt63ControlBlock, and its
// values persist across calls until Reset.
FakeRt63Control control;

// Every export ends here: it counts the call, sleeps callDelayMs when that is nonzero so a test
// can keep a call in flight, then returns 1 if failAll is set and kRt63CallOk otherwise.
int32_t Answer() {
    control.calls++;
    if (int ms = control.callDelayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return control.failAll.load() ? 1 : kRt63CallOk;
}

// strncpy leaves the text unterminated when the source is kRt63MaxTextLength characters or longer,
// so the terminator is written at index kRt63MaxTextLength; the caller's buffer must hold
// kRt63MaxTextLength + 1 bytes. textGuard stops a test from rewriting the string during the copy.
int32_t Text(const std::string& source, char* out) {
    std::lock_guard lock(control.textGuard);
    std::strncpy(out, source.c_str(), kRt63MaxTextLength);
    out[kRt63MaxTextLength] = '\0';
    return Answer();
}
}  // namespace

// C linkage and default visibility let the exports be found by their plain names at load time.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT FakeRt63Control* FakeRt63ControlBlock() { return &control; }

// Reports cardCount cards but fills all kRt63MaxReportedCards entries: each card gets bitsync flag
// 1 and second value 40 + i, for example 42 for card 2.
EXPORT int32_t Rt63ApiOpen(uint8_t* unused, int32_t* count, int32_t* bitsyncs, int32_t* second) {
    *unused = 0;
    *count = control.cardCount.load();
    for (int i = 0; i < kRt63MaxReportedCards; ++i) {
        bitsyncs[i] = 1;
        // Each export writes its fixed or scripted outputs first and calls Answer last, so its
        // out-parameters are filled even when failAll makes the call report failure.
        second[i] = 40 + i;
    }
    return Answer();
}
EXPORT int32_t Rt63ApiClose() {
    control.closeCalls++;
    return Answer();
}
EXPORT int32_t Rt63ApiGetIrigStatus(int32_t, int32_t* s) {
    *s = 3;
    return Answer();
}
EXPORT int32_t Rt63ApiGetIrigNowtime(int32_t, double* t) {
    *t = 86400.5;
    return Answer();
}
EXPORT int32_t Rt63ApiLoadIrigSetup(int32_t, const IrigSetup*) { return Answer(); }
// Only cards 0..7 have a scripted value, because maxInputSource holds 8 entries; any other card
// leaves *m untouched but still gets an answer.
EXPORT int32_t Rt63ApiGetBitsyncMaxInputSource(int32_t card, int32_t* m) {
    if (card >= 0 && card < 8) *m = control.maxInputSource[card].load();
    return Answer();
}
// The incoming *s is saved in lastStatusInput before lockStatus overwrites it, so tests can check
// what the caller passed in.
EXPORT int32_t Rt63ApiGetBitsyncStatus(int32_t, int32_t* s) {
    control.lastStatusInput = *s;
    *s = control.lockStatus.load();
    return Answer();
}
// Dereferences setup, so callers must pass a non-null pointer; tests read back the count and the
// loop bandwidth that was sent.
EXPORT int32_t Rt63ApiLoadBitsyncSetup(int32_t, const Rt63BitsyncSetup* setup) {
    control.loadBitsyncCalls++;
    control.lastLoopBandwidthSent = setup->LoopBandwidth;
    return Answer();
}
EXPORT int32_t Rt63ApiGetBitsyncOptions(int32_t, uint8_t* a, uint8_t* fitted) {
    *a = uint8_t(control.optionA.load());
    *fitted = uint8_t(control.linkAnalysisFitted.load());
    return Answer();
}
EXPORT int32_t Rt63ApiGetBitsyncProgrammedBitRate(int32_t, int32_t* r) {
    *r = 1024000;
    return Answer();
}
EXPORT int32_t Rt63ApiGetBitsyncProgrammedInputCode(int32_t, int32_t* v) {
    *v = 0;
    return Answer();
}
EXPORT int32_t Rt63ApiGetBitsyncProgrammedOutputCode(int32_t, int32_t* v) {
    *v = 0;
    return Answer();
}
EXPORT int32_t Rt63ApiGetBitsyncProgrammedLoopBw(int32_t, int32_t* v) {
    *v = 0;
    return Answer();
}
EXPORT int32_t Rt63ApiGetBitSyncOperationalStatus(int32_t, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d) {
    *a = 1;
    *b = 0;
    *c = 1;
    *d = 0;
    return Answer();
}
EXPORT int32_t Rt63ApiGetBIT(int32_t, uint8_t* b0, uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4) {
    *b0 = 0x81;
    *b1 = 0x1E;
    *b2 = 171;
    *b3 = 0;
    *b4 = 0x3F;
    return Answer();
}
// Together with the error count below, this gives 4 errors in 1000 bits, a ratio of 0.004.
EXPORT int32_t Rt63ApiGetLinkAnalysisBitCount(int32_t, uint32_t* n) {
    *n = 1000;
    return Answer();
}
EXPORT int32_t Rt63ApiGetLinkAnalysisErrorCount(int32_t, uint32_t* n) {
    *n = 4;
    return Answer();
}
// The three text readers share Text and return the scripted strings, which default to "1.5e3",
// "2.5" and "12.0".
EXPORT int32_t Rt63ApiGetGetOffsetFrequency(int32_t, char* text) { return Text(control.offsetText, text); }
EXPORT int32_t Rt63ApiGetSignalVoltage(int32_t, char* text) { return Text(control.voltageText, text); }
EXPORT int32_t Rt63ApiGetEstimatedEsNo(int32_t, char* text) { return Text(control.esNoText, text); }
EXPORT int32_t Rt63ApiGetLinkAnalysisOperationalStatus(int32_t, uint8_t* a, uint8_t* b, uint8_t* c) {
    *a = 0;
    *b = 1;
    *c = 0;
    return Answer();
}
EXPORT int32_t Rt63ApiSetBitsyncQuickReactMode(int32_t, uint8_t) { return Answer(); }
#ifndef FAKE_WITHOUT_FSP_OPTION
EXPORT int32_t Rt63ApiGetBsEnableFspOption(int32_t, uint8_t* f) {
    *f = 0;
    return Answer();
}
#endif
EXPORT int32_t Rt63ApiEnableBsFspSigQualMode(int32_t) { return Answer(); }
EXPORT int32_t Rt63ApiDisableBsFspSigQualMode(int32_t) { return Answer(); }
#ifndef FAKE_WITHOUT_FSP_COUNT
EXPORT int32_t Rt63ApiGetBsFspCount(int32_t, uint32_t* n) {
    *n = 0;
    return Answer();
}
#endif
