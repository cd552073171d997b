#pragma once
// The session detail's chart of input tokens per call: one bar per call that reported usage,
// stacked from the bottom as tokens read from the cache, written to the cache and fresh. Only the
// last 120 bars are drawn, scaled to the largest of them; the peak text and the spoken summary
// cover every bar. Pure geometry in points, drawn by the view as filled rectangles.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "corvane/app/inspector/agents/AgentSession.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

struct AgentBar {
  Uuid id;
  std::int64_t fresh = 0;
  std::int64_t cacheWrite = 0;
  std::int64_t cached = 0;
  std::int64_t total() const { return fresh + cacheWrite + cached; }
  bool operator==(const AgentBar&) const = default;
};

// One bar per model call with a non-zero usage count, in session order.
std::vector<AgentBar> sessionBars(const AgentSession& session);

enum class AgentBarPart : std::uint8_t { cached, cacheWrite, fresh };
// A part's colour in the bars and the legend: read from the cache in the accent, written to it in
// the secondary grey, fresh tokens (the ones that cost most) in amber.
Tone agentBarPartTone(AgentBarPart part);

struct AgentChartRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  AgentBarPart part = AgentBarPart::fresh;
  bool operator==(const AgentChartRect&) const = default;
};

struct AgentChartGeometry {
  static constexpr std::size_t drawnBars = 120;
  // The bars drawn, the last ones of the list.
  std::size_t drawn = 0;
  double scale = 1;
  double gap = 3;
  double barWidth = 0;
  std::vector<AgentChartRect> rects;
  bool operator==(const AgentChartGeometry&) const = default;
};

AgentChartGeometry chartGeometry(std::span<const AgentBar> bars, double width, double height);
// "peak 1.2 k" for the largest total of all bars; empty while no bar reaches 1.
std::string chartPeakText(std::span<const AgentBar> bars);
std::string chartSummary(std::span<const AgentBar> bars);

}  // namespace corvane
