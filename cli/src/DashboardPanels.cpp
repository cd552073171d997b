#include "corvane/cli/DashboardPanels.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corvane/cli/BarGlyphs.hpp"
#include "corvane/cli/PanelFrame.hpp"
#include "corvane/cli/TerminalText.hpp"
#include "corvane/cli/ValueFormat.hpp"

namespace corvane {
namespace {

// A traffic report older than this is shown as no data.
constexpr double trafficFreshSeconds = 12;

// One direction's figures line: rate, peak and total, two blank columns apart.
void drawRateLine(Canvas& canvas, std::string_view arrow, double rate, double peak, double total, int left, int row,
                  Style rateStyle) {
  int x = canvas.put(std::string(arrow) + " " + formatBytes(rate) + "/s", left, row, rateStyle);
  x = canvas.put("peak " + formatBytes(peak) + "/s", x + 2, row, Style::faint);
  canvas.put("total " + formatBytes(total), x + 2, row, Style::faint);
}

}  // namespace

void drawBandwidthPanel(Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width, int height,
                        const Clock& clock) {
  const PanelFrame frame(canvas, x, y, width, height, "Bandwidth");
  // Nothing is written on or below the bottom border, so a short panel never draws outside itself.
  const long long bottom = static_cast<long long>(y) + height - 1;
  auto inside = [&](long long row) { return row < bottom; };
  const bool live = snapshot.traffic && clock.now() - snapshot.traffic->generatedAt <= trafficFreshSeconds;
  if (!live) {
    const std::array<std::pair<std::string_view, Style>, 4> hint{{
        {"No traffic data yet.", Style::dim},
        {"Turn on Settings > Measure traffic", Style::faint},
        {"volume in Corvane; it updates", Style::faint},
        {"every few seconds.", Style::faint},
    }};
    for (int i = 0; i < 4 && inside(y + 1 + i); ++i) canvas.put(hint[i].first, frame.left(), y + 1 + i, hint[i].second);
    return;
  }

  const TrafficSnapshot& traffic = *snapshot.traffic;
  const int chartWidth = frame.innerWidth();
  const int chartHeight = height - 4 < 2 ? 1 : (height - 4) / 2;
  std::vector<double> down;
  std::vector<double> up;
  down.reserve(snapshot.samples.size());
  up.reserve(snapshot.samples.size());
  for (const RateSample& sample : snapshot.samples) {
    down.push_back(sample.down);
    up.push_back(sample.up);
  }
  const double peakDown = snapshot.peakDown();
  const double peakUp = snapshot.peakUp();

  int row = y + 1;
  if (inside(row)) {
    drawRateLine(canvas, "\u2193", traffic.downBytesPerSecond, peakDown, static_cast<double>(traffic.totalDownBytes),
                 frame.left(), row, Style::steelBold);
  }
  ++row;
  for (const std::string& line : columnChartRows(down, chartWidth, chartHeight, peakDown)) {
    if (inside(row)) canvas.put(line, frame.left(), row, Style::steel);
    ++row;
  }
  if (inside(row)) {
    drawRateLine(canvas, "\u2191", traffic.upBytesPerSecond, peakUp, static_cast<double>(traffic.totalUpBytes),
                 frame.left(), row, Style::amberBold);
  }
  ++row;
  for (const std::string& line : columnChartRows(up, chartWidth, chartHeight, peakUp)) {
    if (inside(row)) canvas.put(line, frame.left(), row, Style::amber);
    ++row;
  }
}

void drawDirectionsPanel(Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width, int height) {
  const PanelFrame frame(canvas, x, y, width, height, "Directions & verdicts");
  const Totals& totals = snapshot.totals;
  struct Line {
    std::string_view label;
    std::int64_t value;
    Style style;
  };
  const std::array<Line, 5> lines{{
      {"out", totals.outbound, Style::steel},
      {"in", totals.inbound, Style::amber},
      {"allow", totals.allow, Style::steel},
      {"deny", totals.deny, Style::red},
      {"ask", totals.ask, Style::amber},
  }};
  const int barWidth = std::max(width - 20, 4);
  const double denominator = static_cast<double>(std::max<std::int64_t>(totals.flows, 1));
  const long long transportRow = static_cast<long long>(y) + height - 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int row = y + 1 + static_cast<int>(i);
    if (row >= transportRow) break;
    const Line& line = lines[i];
    canvas.put(padded(line.label, 6), x + 2, row, Style::dim);
    const std::string count = truncated(formatCount(line.value), 6);
    canvas.put(std::string(static_cast<std::size_t>(6 - terminalWidth(count)), ' ') + count + " ", x + 8, row,
               Style::bold);
    canvas.put(horizontalBar(barWidth, static_cast<double>(line.value) / denominator), x + 15, row, line.style);
  }
  // Row y itself is the top border: a panel too short for the line goes without it.
  if (transportRow > y) {
    canvas.put("TCP " + formatCount(totals.tcp) + "   UDP " + formatCount(totals.udp) + "   other " +
                   formatCount(totals.other),
               x + 2, static_cast<int>(transportRow), Style::faint);
  }
}

}  // namespace corvane
