#include "corvane/cli/DestinationsView.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "corvane/cli/PanelFrame.hpp"
#include "corvane/cli/TerminalText.hpp"
#include "corvane/cli/ValueFormat.hpp"

namespace corvane {
namespace {

// The four lowest ports, ascending, joined with commas.
std::string portsText(std::vector<std::uint16_t> ports) {
  std::sort(ports.begin(), ports.end());
  std::string text;
  for (std::size_t i = 0; i < ports.size() && i < 4; ++i) {
    if (i > 0) text += ',';
    text += std::to_string(ports[i]);
  }
  return text;
}

std::string appsText(const std::vector<std::string>& apps) {
  std::string text;
  for (const std::string& app : apps) {
    if (!text.empty()) text += ", ";
    text += app;
  }
  return text;
}

void drawRow(Canvas& canvas, const DestinationStat& destination, const DestinationColumns& columns, int left, int row,
             Date now) {
  const bool denied = destination.denied > 0;
  int x = canvas.put(padded(destination.host, columns.host) + " ", left, row, denied ? Style::red : Style::plain);
  x = canvas.put(padded(formatCount(destination.flows), 7), x, row, Style::bold);
  x = canvas.put(padded(denied ? formatCount(destination.denied) : "-", 6), x, row, denied ? Style::red : Style::faint);
  x = canvas.put(padded(formatAge(destination.lastSeen, now), 6), x, row, Style::faint);
  if (columns.ports) x = canvas.put(padded(portsText(destination.ports), 12), x + 2, row, Style::dim);
  canvas.put(appsText(destination.apps), x + 2, row, Style::dim);
}

}  // namespace

DestinationColumns destinationColumns(int innerWidth) {
  const long long l = innerWidth;
  return {static_cast<int>(std::clamp(l - 40, 12LL, 40LL)), l >= 70};
}

void drawDestinationsView(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width,
                          int height, const Clock& clock) {
  const std::vector<DestinationStat> destinations = ui.visibleDestinations(snapshot);
  const PanelFrame frame(canvas, x, y, width, height, "Destinations  " + std::to_string(destinations.size()));
  const DestinationColumns columns = destinationColumns(frame.innerWidth());
  std::string heading = padded("HOST", columns.host + 1) + padded("FLOWS", 7) + padded("DENY", 6) + padded("SEEN", 6);
  if (columns.ports) heading += "  " + padded("PORTS", 12);
  heading += "  APPS";
  canvas.put(heading, frame.left(), y + 1, Style::faint);
  if (height <= 3) return;

  if (destinations.empty()) {
    canvas.put("No destinations yet.", frame.left(), y + 2, Style::dim);
    return;
  }
  const auto rows = static_cast<std::size_t>(height - 3);
  const std::size_t first = windowStart(ui.scroll, destinations.size(), rows);
  const std::size_t last = std::min(first + rows, destinations.size());
  for (std::size_t i = first; i < last; ++i) {
    drawRow(canvas, destinations[i], columns, frame.left(), y + 2 + static_cast<int>(i - first), clock.now());
  }
}

}  // namespace corvane
