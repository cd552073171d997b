#pragma once
// Two panels of the dashboard: Bandwidth (current, peak and total throughput each way, with a
// column chart per direction) and Directions & verdicts (how the flows seen split by direction,
// verdict and transport).

#include "corvane/cli/Canvas.hpp"
#include "corvane/cli/MonitorSnapshot.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {

// The figures and charts while the traffic report is at most 12 s old by `clock`, else a hint
// on how to turn traffic measurement on.
void drawBandwidthPanel(Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width, int height,
                        const Clock& clock);

// Counts with proportional bars for out, in, allow, deny and ask, and the transport line.
void drawDirectionsPanel(Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width, int height);

}  // namespace corvane
