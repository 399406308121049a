#pragma once
// One bitsync channel of an Rt61 card: the setup the operator wants, the records the
// library takes, and the latest status records it returned.
#include <cstdint>

#include "console/CardModelState.h"
#include "deviceapi/Rt61Api.h"
#include "rt61/Rt61FunctionTable.h"

class progrt61bitsyncclass {
public:
    // `api` and `state` belong to the card model and outlive the channel.
    progrt61bitsyncclass(int card, int channel, const rt61::Rt61FunctionTable& api, console::CardModelState& state);

    // Sends the translated setup and the rebuilt GPIO record, then reads back what is in
    // force. True when both sends reported success; the channel's "Not Loaded" mark
    // follows the outcome (a refusal is logged).
    bool ApplySetup();
    // An edit of `setup`: the card runs something else until it is sent.
    void SetupEdited() { state_.MarkNotLoaded(card_, channel_); }
    bool NotLoaded() const { return state_.NotLoaded(card_, channel_); }

    // Each read returns the library's flag; an entry the library lacks counts as a
    // failed read and leaves the record as it was.
    bool ReadSignalQuality();
    bool ReadVolts();
    bool ReadBertStatus();
    bool ReadDetectorStatus();
    bool ReadGpioStatus();
    bool ReadSetupInForce();

    int Card() const { return card_; }
    int Channel() const { return channel_; }

    devapi::Rt61BitsyncSetup setup{};
    devapi::Rt61Gpio gpioSetup{};
    devapi::Rt61SignalQualityBlock signalQualityBlock{};
    devapi::Rt61SignalQuality signalQuality{};
    devapi::Rt61VoltsStatus voltageStatus{};
    devapi::Rt61SetupInForce setupInForce{};
    devapi::Rt61BertStatus bertStatus{};
    devapi::Rt61DetectorStatus detectorStatus{};
    devapi::Rt61Gpio gpioStatus{};

private:
    int card_;
    int channel_;
    const rt61::Rt61FunctionTable& api_;
    console::CardModelState& state_;
};
