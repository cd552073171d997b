#include "corvane/app/inspector/agents/AgentTokenChart.hpp"

#include <algorithm>

#include "corvane/app/inspector/agents/AgentWording.hpp"

namespace corvane {

namespace {

constexpr std::size_t wideGapBars = 60;

}  // namespace

std::vector<AgentBar> sessionBars(const AgentSession& session) {
  std::vector<AgentBar> out;
  for (const AgentCall& call : session.calls) {
    if (call.endpoint == AgentEndpoint::countTokens) continue;
    const AgentUsage& usage = call.response.usage;
    if (usage.input == 0 && usage.output == 0 && usage.cacheRead == 0 && usage.cacheWrite == 0) continue;
    out.push_back({call.id, usage.input, usage.cacheWrite, usage.cacheRead});
  }
  return out;
}

AgentChartGeometry chartGeometry(std::span<const AgentBar> bars, double width, double height) {
  AgentChartGeometry out;
  if (bars.empty()) return out;
  const std::span<const AgentBar> drawn =
      bars.size() > AgentChartGeometry::drawnBars ? bars.last(AgentChartGeometry::drawnBars) : bars;
  const std::size_t n = drawn.size();
  std::int64_t largest = 0;
  for (const AgentBar& bar : drawn) largest = std::max(largest, bar.total());
  out.drawn = n;
  out.scale = largest < 1 ? 1.0 : static_cast<double>(largest);
  out.gap = n <= wideGapBars ? 3.0 : 1.0;
  out.barWidth = std::max(1.0, (width - static_cast<double>(n - 1) * out.gap) / static_cast<double>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) * (out.barWidth + out.gap);
    double top = height;
    const auto stack = [&](std::int64_t value, AgentBarPart part) {
      if (value < 1) return;
      const double tall = static_cast<double>(value) / out.scale * height;
      top -= tall;
      out.rects.push_back({x, top, out.barWidth, tall, part});
    };
    stack(drawn[i].cached, AgentBarPart::cached);
    stack(drawn[i].cacheWrite, AgentBarPart::cacheWrite);
    stack(drawn[i].fresh, AgentBarPart::fresh);
  }
  return out;
}

std::string chartPeakText(std::span<const AgentBar> bars) {
  std::int64_t largest = 0;
  for (const AgentBar& bar : bars) largest = std::max(largest, bar.total());
  if (largest < 1) return {};
  return "peak " + tokenCountText(largest);
}

std::string chartSummary(std::span<const AgentBar> bars) {
  if (bars.empty()) return "No calls with token counts yet";
  return "Input tokens per call, " + std::to_string(bars.size()) + (bars.size() == 1 ? " call" : " calls") + ", from " +
         tokenCountText(bars.front().total()) + " to " + tokenCountText(bars.back().total());
}

Tone agentBarPartTone(AgentBarPart part) {
  switch (part) {
    case AgentBarPart::cached: return Tone::Accent;
    case AgentBarPart::cacheWrite: return Tone::SecondaryMark;
    case AgentBarPart::fresh: return Tone::AmberMark;
  }
  return Tone::AmberMark;
}

}  // namespace corvane
