/*
 * Maps an Rt61 card's signal-quality, detector and bit-error-rate status into the common Reading
 * record, so the recorder treats both card types alike.
 */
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
    // Eb/No and AGC threshold are copied as the card gives them; the recorder keeps only finite
    // values.
    r.ebNoDb = detector.EbNo;
    r.agcVolts = detector.AgcThreshold;
    // Whether the test is active comes from the setup's enable switch, not from the status record.
    r.bertActive = bertEnabled;
    r.bitsCounted = bert.BitsCounted;
    r.errorCount = bert.ErrorCount;
    r.irigSecondsOfYear = irigSecondsOfYear;
    return r;
}

}  // namespace linkhistory
