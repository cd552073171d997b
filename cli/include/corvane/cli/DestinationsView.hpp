#pragma once
// The destination table: one line per remote host that flows went to since the monitor
// started, with its flows, denials, when it was last seen, its ports and the programs that
// talked to it.

#include "corvane/cli/Canvas.hpp"
#include "corvane/cli/MonitorSnapshot.hpp"
#include "corvane/cli/MonitorUI.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {

// What the table shows for a panel: the host column's width and whether PORTS (12) is there.
// FLOWS 7, DENY 6 and SEEN 6 are fixed; APPS takes the rest of the row.
struct DestinationColumns {
  int host = 12;
  bool ports = false;

  bool operator==(const DestinationColumns&) const = default;
};

// The columns for an inner width (panel width - 4).
DestinationColumns destinationColumns(int innerWidth);

// The framed table of ui.visibleDestinations(snapshot) in the rectangle, scrolled by
// ui.scroll; each row's age is taken against `clock` as that row is drawn.
void drawDestinationsView(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width,
                          int height, const Clock& clock);

}  // namespace corvane
