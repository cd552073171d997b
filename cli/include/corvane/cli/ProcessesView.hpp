#pragma once
// The program table: one line per program seen since the monitor started, with its rates,
// flows, denials, directions, code signing and last destination, as many of those columns as
// the panel's width holds.

#include <string_view>

#include "corvane/cli/Canvas.hpp"
#include "corvane/cli/MonitorSnapshot.hpp"
#include "corvane/cli/MonitorUI.hpp"

namespace corvane {

// "traffic", "flows", "recent", "name".
std::string_view processSortName(ProcessSort sort);

// What the table shows for a panel: the program column's width and the optional columns. The
// PROCESS, DOWN (10) and FLOWS (7) columns are always there; UP 10, DENY 6, IN/OUT 9, SIGNING 22.
struct ProcessColumns {
  int program = 8;
  bool up = false;
  bool deny = false;
  bool inOut = false;  // and LAST DESTINATION with it
  bool signing = false;

  bool operator==(const ProcessColumns&) const = default;
};

// The columns for an inner width (panel width - 4); SIGNING only in the `full` form.
ProcessColumns processColumns(int innerWidth, bool full);

// The framed table of ui.visibleProcesses(snapshot) in the rectangle, scrolled by ui.scroll;
// `full` on the Processes screen, off for the dashboard's compact form.
void drawProcessesView(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width,
                       int height, bool full);

}  // namespace corvane
