#pragma once
// The live connection table: one line per reported flow, newest first, with its time, verdict,
// direction, transport, program, destination and, on wide panels, the program that launched it.

#include <optional>

#include "corvane/cli/Canvas.hpp"
#include "corvane/cli/MonitorSnapshot.hpp"
#include "corvane/cli/MonitorUI.hpp"

namespace corvane {

// The widths of the columns that change with the panel; TIME 10, verdict 7, DIR 5 and PRO 5
// are fixed.
struct ConnectionColumns {
  int program = 16;
  std::optional<int> launchedBy;  // shown on inner widths of 90 and more
  int destination = 10;

  bool operator==(const ConnectionColumns&) const = default;
};

// The columns for an inner width (panel width - 4).
ConnectionColumns connectionColumns(int innerWidth);

// The framed table of ui.visibleEvents(snapshot) in the rectangle, scrolled by ui.scroll.
void drawConnectionsView(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width,
                         int height);

}  // namespace corvane
