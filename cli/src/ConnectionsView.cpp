#include "corvane/cli/ConnectionsView.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "corvane/cli/FlowLabels.hpp"
#include "corvane/cli/PanelFrame.hpp"
#include "corvane/cli/TerminalText.hpp"
#include "corvane/cli/ValueFormat.hpp"

namespace corvane {
namespace {

Style verdictStyleOf(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return Style::steel;
    case Verdict::deny: return Style::redBold;
    case Verdict::ask: return Style::amberBold;
  }
  return Style::steel;
}

std::string_view transportText(TransportProtocol transport) {
  switch (transport) {
    case TransportProtocol::tcp: return "TCP";
    case TransportProtocol::udp: return "UDP";
    case TransportProtocol::other: return "OTHER";
  }
  return "OTHER";
}

void drawRow(Canvas& canvas, const FlowEvent& event, const ConnectionColumns& columns, int left, int row) {
  int x = canvas.put(clockFormatter().format(event.date) + "  ", left, row, Style::faint);
  x = canvas.put(padded(text(event.verdict), 7), x, row, verdictStyleOf(event.verdict));
  const bool outbound = event.direction == FlowDirection::outbound;
  x = canvas.put(padded(outbound ? "out" : "in", 5), x, row, outbound ? Style::dim : Style::amber);
  x = canvas.put(padded(transportText(event.transport), 5), x, row, Style::faint);
  x = canvas.put(padded(programName(event.app.path), columns.program) + "  ", x, row,
                 event.app.signingIdentifier ? Style::bold : Style::amberBold);
  x = canvas.put(padded(destinationLabel(event), columns.destination), x, row, Style::plain);
  if (columns.launchedBy) {
    const std::string parent = event.parent ? programName(event.parent->path) : std::string();
    canvas.put(padded(parent, *columns.launchedBy), x + 2, row, Style::faint);
  }
}

}  // namespace

ConnectionColumns connectionColumns(int innerWidth) {
  const long long l = innerWidth;
  auto destination = [&](long long used) { return static_cast<int>(std::clamp(l - used, 10LL, 60LL)); };
  if (l >= 110) return {22, 18, destination(71)};
  if (l >= 100) return {22, 14, destination(67)};
  if (l >= 90) return {16, 14, destination(61)};
  return {16, std::nullopt, static_cast<int>(std::max(l - 45, 10LL))};
}

void drawConnectionsView(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width,
                         int height) {
  const std::vector<FlowEvent> events = ui.visibleEvents(snapshot);
  const PanelFrame frame(canvas, x, y, width, height,
                         "Connections  " + std::to_string(events.size()) + (ui.paused ? "  paused" : "  live"));
  const ConnectionColumns columns = connectionColumns(frame.innerWidth());
  std::string heading = padded("TIME", 10) + padded("VERD", 7) + padded("DIR", 5) + padded("PRO", 5) +
                        padded("PROCESS", columns.program + 2) + padded("DESTINATION", columns.destination);
  if (columns.launchedBy) heading += "  " + padded("LAUNCHED BY", *columns.launchedBy);
  canvas.put(heading, frame.left(), y + 1, Style::faint);
  if (height <= 3) return;

  if (events.empty()) {
    const std::string empty = ui.filter.empty() ? std::string("Waiting for connections...")
                                                : "Nothing matches \"" + ui.filter + "\". Esc clears the filter.";
    canvas.put(empty, frame.left(), y + 2, Style::dim);
    return;
  }
  const auto rows = static_cast<std::size_t>(height - 3);
  const std::size_t first = windowStart(ui.scroll, events.size(), rows);
  const std::size_t last = std::min(first + rows, events.size());
  for (std::size_t i = first; i < last; ++i) {
    drawRow(canvas, events[i], columns, frame.left(), y + 2 + static_cast<int>(i - first));
  }
}

}  // namespace corvane
