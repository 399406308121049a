#pragma once
// The console's metrics file ([CommonArea] MetricsFile=): once a second a snapshot of
// what the link history recorded and the card windows show, handed to the writer.
#include "stationmetrics/ConsoleMetrics.h"

namespace rt61 {

class TRt61AppMainForm;

class Rt61Metrics : public stationmetrics::ConsoleMetrics {
public:
    explicit Rt61Metrics(WallClock clock = {});
    // After the refresh fed the history; does nothing but once a second while on.
    void Take(TRt61AppMainForm& console);
};

}  // namespace rt61
