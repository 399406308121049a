#pragma once
// One bitsync channel of an Rt61 card: the setup the operator wants, the records the
// library takes, and the latest status records it returned.
#include <cstdint>

#include "Rt61Api.h"
#include "Rt61FunctionTable.h"

class progrt61bitsyncclass {
public:
    // `api` belongs to the card model and outlives the channel.
    progrt61bitsyncclass(int card, int channel, const rt61::Rt61FunctionTable& api);

    // Sends the translated setup and the rebuilt GPIO record, then reads back what is in
    // force. True when both sends reported success.
    bool ApplySetup();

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
};
