#include "linkhistory/DeviceReadings.h"

namespace linkhistory {

Reading Rt61Reading(const devapi::Rt61SignalQuality& quality, const devapi::Rt61DetectorStatus& detector,
                    const devapi::Rt61BertStatus& bert, bool bertEnabled, double irigSecondsOfYear)
{
    Reading r;
    if (quality.PllLocked)
        r.lock = LockState::Locked;
    else
        r.lock = quality.SignalAboveThreshold ? LockState::Searching : LockState::NoSignal;
    if (quality.SignalAboveThreshold) r.flags |= kFlagSignalAboveThreshold;
    if (quality.QualityAboveThreshold) r.flags |= kFlagQualityAboveThreshold;
    if (quality.PatternSync) r.flags |= kFlagPatternSync;
    r.ebNoDb = detector.EbNo;
    r.agcVolts = detector.AgcThreshold;
    r.bertActive = bertEnabled;
    r.bitsCounted = bert.BitsCounted;
    r.errorCount = bert.ErrorCount;
    r.irigSecondsOfYear = irigSecondsOfYear;
    return r;
}

Reading Rt63Reading(int32_t lockStatus, uint8_t signalFlag, uint8_t qualityFlag, double esNoDb,
                    double signalVolts, bool berTestingEnabled, uint8_t correlatorFlag, uint32_t bitCount,
                    uint32_t errorCount, double irigSecondsOfYear)
{
    Reading r;
    r.lock = lockStatus >= 0 && lockStatus <= 5 ? static_cast<LockState>(lockStatus) : LockState::Unknown;
    if (signalFlag) r.flags |= kFlagSignalAboveThreshold;
    if (qualityFlag) r.flags |= kFlagQualityAboveThreshold;
    if (berTestingEnabled && correlatorFlag == 0) r.flags |= kFlagPatternSync;
    r.ebNoDb = esNoDb;
    r.agcVolts = signalVolts;
    r.bertActive = berTestingEnabled;
    r.bitsCounted = bitCount;
    r.errorCount = errorCount;
    r.irigSecondsOfYear = irigSecondsOfYear;
    return r;
}

}  // namespace linkhistory
