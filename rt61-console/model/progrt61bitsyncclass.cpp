/*
 * Runs one channel's library calls: each read fills one public record, and ApplySetup sends the
 * translated setup and a rebuilt GPIO record, then reads both back. Every call first checks
 * Closing, so once the program is closing no new call starts and an empty result is returned.
 * Entry points the library lacks are treated as failures.
 */
#include "rt61/progrt61bitsyncclass.h"

#include <string>

#include "inhouse/QelWinSpeakerUnit.h"
#include "rt61/Rt61BitsyncRules.h"

namespace {
// Once the program closes no new device call starts: with a slow or hung library a pass
// in progress must end after the call in flight, not run its remaining calls.
bool Closing() { return ProgramClosing.load(); }
}  // namespace

progrt61bitsyncclass::progrt61bitsyncclass(int card, int channel, const rt61::Rt61FunctionTable& api,
                                           console::CardModelState& state)
    : card_(card), channel_(channel), api_(api), state_(state) {
    setup = rt61::DefaultSetup(channel);
}

bool progrt61bitsyncclass::ApplySetup() {
    if (Closing()) return false;
    // The library gets a renumbered copy; setup keeps the panel's numbering.
    const devapi::Rt61BitsyncSetup sent = rt61::TranslateCodes(setup);
    // The GPIO status is read first because BuildGpioSetup starts from it to keep the other
    // channel's part.
    ReadGpioStatus();
    gpioSetup = rt61::BuildGpioSetup(gpioStatus, channel_, setup);
    // When the program is closing, both results stay 0, so taken is false and the outcome is
    // reported as not attempted.
    const bool attempted = !Closing();
    // A missing entry point answers as a refusal would (0).
    const int setupResult = attempted && api_.SetSetup ? api_.SetSetup(card_, channel_, &sent) : 0;
    // The GPIO record is sent even when SetSetup failed.
    const int gpioResult = !Closing() && api_.SetGpioSetup ? api_.SetGpioSetup(card_, &gpioSetup) : 0;
    const bool taken = setupResult != 0 && gpioResult != 0;
    // The read-back runs whatever the send outcome was, so setupInForce and gpioStatus show the
    // card's actual state.
    ReadSetupInForce();
    ReadGpioStatus();
    state_.SendResult(card_, channel_, attempted, taken,
                      "RT61 Card " + std::to_string(card_ + 1) + " Channel " + std::to_string(channel_ + 1),
                      setupResult == 0 ? setupResult : gpioResult);
    return taken;
}

bool progrt61bitsyncclass::ReadSignalQuality() {
    if (Closing() || !api_.ReadLaFspEsnoStatus) return false;
    const bool ok = api_.ReadLaFspEsnoStatus(card_, channel_, &signalQualityBlock) != 0;
    // The channel's entry is copied even after a failed read, and then it comes from the block's
    // previous contents.
    signalQuality = signalQualityBlock.Channel[channel_ == 0 ? 0 : 1];
    return ok;
}

bool progrt61bitsyncclass::ReadVolts() {
    return !Closing() && api_.ReadVoltsStatus && api_.ReadVoltsStatus(card_, channel_, &voltageStatus) != 0;
}

bool progrt61bitsyncclass::ReadBertStatus() {
    return !Closing() && api_.ReadRxBertStatus && api_.ReadRxBertStatus(card_, channel_, &bertStatus) != 0;
}

bool progrt61bitsyncclass::ReadDetectorStatus() {
    return !Closing() && api_.ReadExtendedStatus && api_.ReadExtendedStatus(card_, channel_, &detectorStatus) != 0;
}

bool progrt61bitsyncclass::ReadGpioStatus() {
    return !Closing() && api_.ReadGpioStatus && api_.ReadGpioStatus(card_, &gpioStatus) != 0;
}

bool progrt61bitsyncclass::ReadSetupInForce() {
    return !Closing() && api_.ReadCurrentSetupStatus &&
           api_.ReadCurrentSetupStatus(card_, channel_, &setupInForce) != 0;
}
