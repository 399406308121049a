#pragma once
// Readings from what each console already keeps for a channel.
#include <cstdint>

#include "ChannelRecorder.h"
#include "Rt61Api.h"

namespace linkhistory {

// Rt61 channel: its signal-quality record, detector status, bit-error-rate status, the
// setup's BertEnable and the card's IRIG time (not-a-number when none).  The loop lock is
// Locked, else Searching with a signal above threshold, else NoSignal.
Reading Rt61Reading(const devapi::Rt61SignalQuality& quality, const devapi::Rt61DetectorStatus& detector,
                    const devapi::Rt61BertStatus& bert, bool bertEnabled, double irigSecondsOfYear);

// Rt63 bitsync: the lock status 0..5 (anything else is Unknown), operational flags 0
// (signal above threshold) and 2 (quality above threshold), Es/No, signal voltage,
// BerTestingEnabled, link-analysis status flag 0 (0: correlator in sync), the bit and
// error counts and the card's IRIG time.
Reading Rt63Reading(int32_t lockStatus, uint8_t signalFlag, uint8_t qualityFlag, double esNoDb,
                    double signalVolts, bool berTestingEnabled, uint8_t correlatorFlag, uint32_t bitCount,
                    uint32_t errorCount, double irigSecondsOfYear);

}  // namespace linkhistory
