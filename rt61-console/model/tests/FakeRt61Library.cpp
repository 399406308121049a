/*
 * Exports, with default visibility so they can be found by name, the C entry points the card model
 * binds, each recording its call and answering from one file-level state. Tests reach that state
 * through FakeRt61Control, setting the inventory and answers before a model opens the library and
 * reading counters and last arguments afterwards. Every bitsync call returns bitsyncResult, so one
 * field switches them between success and failure.
 */
#include "FakeRt61Library.h"

namespace {
FakeRt61State state;
// Matches the bounds of the [4][2] read counters; a call outside them still answers but counts
// nothing.
bool InRange(int32_t card, int32_t channel) { return card >= 0 && card < 4 && channel >= 0 && channel < 2; }
}  // namespace

extern "C" {
__attribute__((visibility("default"))) FakeRt61State* FakeRt61Control() { return &state; }

// Copies eight entries into each presence array, so the caller must pass arrays of at least eight
// values.
__attribute__((visibility("default"))) int32_t Rt61ApiOpen(uint8_t* unused, int32_t* count, int32_t* first,
                                                           int32_t* second) {
    ++state.openCalls;
    *unused = 0;
    *count = state.cardCount;
    for (int i = 0; i < 8; ++i) {
        first[i] = state.firstPresent[i];
        second[i] = state.secondPresent[i];
    }
    return 0;
}
__attribute__((visibility("default"))) int32_t Rt61ApiClose() {
    ++state.closeCalls;
    return 0;
}
__attribute__((visibility("default"))) int32_t Rt61ApiGetIrigStatus(int32_t, int32_t* status) {
    *status = state.irigStatus;
    return 0;
}
#ifndef FAKE_WITHOUT_NOWTIME
// Left out when built with FAKE_WITHOUT_NOWTIME, which gives the library variant lacking this
// required export.
__attribute__((visibility("default"))) int32_t Rt61ApiGetIrigNowtime(int32_t, double* t) {
    *t = state.irigTime;
    return 0;
}
#endif
__attribute__((visibility("default"))) int32_t Rt61ApiLoadIrigSetup(int32_t, const devapi::IrigSetup* s) {
    ++state.irigLoads;
    state.lastIrig = *s;
    return 0;
}
__attribute__((visibility("default"))) uint8_t ReadRt61LaFspEsnoStatus(int32_t card, int32_t channel,
                                                                       devapi::Rt61SignalQualityBlock* b) {
    if (InRange(card, channel)) ++state.qualityReads[card][channel];
    *b = state.quality;
    return state.bitsyncResult;
}
__attribute__((visibility("default"))) uint8_t ReadRt61VoltsStatus(int32_t card, int32_t channel,
                                                                   devapi::Rt61VoltsStatus* v) {
    if (InRange(card, channel)) ++state.voltsReads[card][channel];
    *v = state.volts;
    return state.bitsyncResult;
}
// Only the first byte is written, as a mark a test can find after the model reads back the setup
// in force.
__attribute__((visibility("default"))) uint8_t ReadRt61CurrentSetupStatus(int32_t, int32_t,
                                                                          devapi::Rt61SetupInForce* s) {
    s->Bytes[0] = 0x5A;
    return state.bitsyncResult;
}
__attribute__((visibility("default"))) uint8_t ReadRt61RxBertStatus(int32_t card, int32_t channel,
                                                                    devapi::Rt61BertStatus* s) {
    if (InRange(card, channel)) ++state.bertReads[card][channel];
    *s = state.bert;
    return state.bitsyncResult;
}
__attribute__((visibility("default"))) uint8_t ReadRt61ExtendedStatus(int32_t card, int32_t channel,
                                                                      devapi::Rt61DetectorStatus* s) {
    if (InRange(card, channel)) ++state.detectorReads[card][channel];
    *s = state.detector;
    return state.bitsyncResult;
}
__attribute__((visibility("default"))) uint8_t ReadRt61GpioStatus(int32_t, devapi::Rt61Gpio* g) {
    *g = state.gpio;
    return state.bitsyncResult;
}
// Replaces the whole stored GPIO block, so a test sees exactly which words the console changed
// from what the status read returned.
__attribute__((visibility("default"))) uint8_t SetRt61GpioSetup(int32_t, const devapi::Rt61Gpio* g) {
    ++state.setGpioCalls;
    state.gpio = *g;
    return state.bitsyncResult;
}
__attribute__((visibility("default"))) uint8_t SetRt61Setup(int32_t card, int32_t channel,
                                                            const devapi::Rt61BitsyncSetup* s) {
    ++state.setSetupCalls;
    state.lastSetupCard = card;
    state.lastSetupChannel = channel;
    state.lastSetup = *s;
    return state.bitsyncResult;
}
}
