#pragma once
// The console's metrics file ([CommonArea] MetricsFile=): once a second a snapshot of
// what the link history recorded and the card windows show, handed to the writer.
#include "stationmetrics/ConsoleMetrics.h"

namespace rt63 {

class TRt63AppMainForm;

class Rt63Metrics : public stationmetrics::ConsoleMetrics {
public:
    explicit Rt63Metrics(WallClock clock = {});
    // After the timer fed the history; does nothing but once a second while on.
    void Take(TRt63AppMainForm& console);
};

}  // namespace rt63
