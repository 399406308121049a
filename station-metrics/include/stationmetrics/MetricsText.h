#pragma once
// The snapshot in the Prometheus text format the node exporter's textfile collector
// reads: one # HELP and # TYPE per family, each family's samples together, families
// without a sample left out.
#include <string>

#include "MetricsSnapshot.h"

namespace stationmetrics {

std::string MetricsText(const ProgramSnapshot& snapshot);

// A label value with \, " and line feeds escaped as the format asks.
std::string EscapeLabelValue(const std::string& value);

}  // namespace stationmetrics
