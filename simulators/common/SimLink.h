#pragma once
// What both simulated links share: the fades that drop the lock on a schedule, and the
// bit-error rate a given Eb/No (or Es/No) gives.
#include <cstdint>

namespace simcommon {

// Lock drops in the simulator's clock, in ms since the open call: the first starts
// `afterMs` in and lasts `forMs`; with `everyMs` above 0 they repeat with that period,
// start to start. forMs 0: the link never drops.
struct LockDrop {
    double afterMs = 0.0;
    double forMs = 0.0;
    double everyMs = 0.0;

    bool Enabled() const { return forMs > 0.0; }
    bool Active(double atMs) const;
    // The dropped part of [fromMs, toMs), in ms.
    double Overlap(double fromMs, double toMs) const;

private:
    double DroppedBefore(double atMs) const;
};

// Eb/No (or Es/No) a faded link falls to: the loop cannot hold lock.
inline constexpr double kFadedSignalToNoiseDb = 0.5;

// Bit-error rate of coherent binary detection at the given Eb/No in dB.
double BitErrorRate(double ebNoDb);

}  // namespace simcommon
