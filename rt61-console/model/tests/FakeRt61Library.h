#pragma once
// A recording stand-in for the Rt61 card library, loaded by the card model like the real
// one. Tests reach its state through the exported "FakeRt61Control".
#include <cstdint>

#include "deviceapi/Rt61Api.h"

struct FakeRt61State {
    int32_t cardCount = 2;
    int32_t firstPresent[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    int32_t secondPresent[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t bitsyncResult = 1;  // what the bitsync calls answer
    int32_t irigStatus = 1;
    double irigTime = 86400.5;
    int openCalls = 0;
    int closeCalls = 0;
    int setSetupCalls = 0;
    int setGpioCalls = 0;
    int irigLoads = 0;
    devapi::IrigSetup lastIrig{};
    int32_t lastSetupCard = -1, lastSetupChannel = -1;
    devapi::Rt61BitsyncSetup lastSetup{};
    devapi::Rt61Gpio gpio{};  // answered by the status read, replaced by the setup call
    devapi::Rt61SignalQualityBlock quality{};
    devapi::Rt61VoltsStatus volts{};
    devapi::Rt61BertStatus bert{};
    devapi::Rt61DetectorStatus detector{};
    int bertReads[4][2] = {};
    int voltsReads[4][2] = {};
    int detectorReads[4][2] = {};
    int qualityReads[4][2] = {};
};

using FakeRt61StateFn = FakeRt61State* (*)();
