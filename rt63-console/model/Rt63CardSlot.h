#pragma once
// What the console keeps per card: the setups it sends and the status it last read.
#include <cstdint>

#include "deviceapi/IrigSetup.h"
#include "deviceapi/Rt63Api.h"
#include "rt63/Rt63Vocabulary.h"

namespace rt63 {

// Last values read from a card; the device library writes single fields of it.
struct Rt63BitsyncStatus {
    uint8_t optionA = 0;
    uint8_t linkAnalysisFitted = 1;  // link-analysis polling runs only when non-zero
    uint8_t operationalStatus[4] = {0, 0, 0, 0};
    uint8_t bit[5] = {0, 0, 0, 0, 0};
    int32_t programmedBitRate = 0;
    uint32_t linkAnalysisBitCount = 0;
    uint32_t linkAnalysisErrorCount = 0;
    double bitErrorRate = 0;
    double offsetFrequency = 0;  // Hz
    double signalVoltage = 0;    // V (AGC threshold)
    double estimatedEsNo = 0;    // dB
    uint8_t linkAnalysisStatus[3] = {0, 1, 0};
};

// What the library reported for a card when the API was opened.
struct Rt63CardInfo {
    bool hasBitsync = false;
    int32_t bitsyncCount = 0;
    int32_t cardValue2 = 0;
};

}  // namespace rt63
