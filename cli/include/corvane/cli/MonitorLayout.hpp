#pragma once
// Where one panel of the monitor's body goes in a frame.

#include <cstdint>

namespace corvane {

enum class MonitorPanel : std::uint8_t {
  connections,
  processes,
  destinations,
  bandwidth,   // the dashboard's rate chart
  directions,  // the dashboard's directions and verdicts
  decisions,   // the answers given in decideOnly mode
};

struct PanelPlacement {
  MonitorPanel panel = MonitorPanel::connections;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // The processes panel in its full form (the Processes screen) rather than the dashboard's.
  bool full = false;

  bool operator==(const PanelPlacement&) const = default;
};

}  // namespace corvane
