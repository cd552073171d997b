#pragma once
// The three lines of every monitor frame that belong to no panel: the header bar (row 0), the
// tab bar (row 1) and the footer with the keys that apply now (last row).

#include <string_view>

#include "corvane/cli/Canvas.hpp"
#include "corvane/cli/MonitorSnapshot.hpp"
#include "corvane/cli/MonitorUI.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Date.hpp"

namespace corvane {

// "Dashboard", "Connections", "Processes", "Destinations".
std::string_view screenName(Screen screen);

// Rows 0 and 1. Uptime and clock come from the frame time `now`; whether the traffic report is
// fresh enough to show its rates is judged against `clock` at the moment of drawing.
void drawMonitorHeader(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, Date now,
                       const Clock& clock);

// The last row: the key hints for the moment, or the filter's line editor while it is open.
void drawMonitorFooter(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot);

}  // namespace corvane
