#pragma once
// The Rt61 reading from what the console already keeps for a channel.
#include <cstdint>

#include "ChannelRecorder.h"
#include "Rt61Api.h"

namespace linkhistory {

// Rt61 channel: its signal-quality record, detector status, bit-error-rate status, the
// setup's BertEnable and the card's IRIG time (not-a-number when none).  The loop lock is
// Locked, else Searching with a signal above threshold, else NoSignal.
Reading Rt61Reading(const devapi::Rt61SignalQuality& quality, const devapi::Rt61DetectorStatus& detector,
                    const devapi::Rt61BertStatus& bert, bool bertEnabled, double irigSecondsOfYear);

}  // namespace linkhistory
