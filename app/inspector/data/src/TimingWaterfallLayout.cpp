#include "corvane/app/inspector/data/TimingWaterfallLayout.hpp"

#include <algorithm>

namespace corvane {

double waterfallPosition(const TimingAxis& axis, double seconds, double width) {
  const double end = axis.end();
  if (axis.ticks.empty() || !(end > 0)) return 0;
  const double fraction = std::min(seconds / end, 1.0);
  if (!(fraction >= 0)) return 0;
  return fraction * width;
}

std::vector<WaterfallTick> waterfallTicks(const TimingAxis& axis, double width) {
  std::vector<WaterfallTick> ticks;
  for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
    WaterfallTick tick;
    const double x = waterfallPosition(axis, axis.ticks[i], width);
    tick.lineX = std::clamp(x, 0.5, std::max(0.5, width - 0.5));
    tick.labelX = x;
    tick.anchor = i == 0                       ? WaterfallTick::Anchor::leading
                  : i + 1 == axis.ticks.size() ? WaterfallTick::Anchor::trailing
                                               : WaterfallTick::Anchor::centre;
    tick.label = axis.label(i);
    ticks.push_back(std::move(tick));
  }
  return ticks;
}

std::vector<WaterfallBar> waterfallBars(const TimingWaterfall& waterfall, double width, double rowHeight,
                                        double barHeight) {
  std::vector<WaterfallBar> bars;
  for (std::size_t i = 0; i < waterfall.segments.size(); ++i) {
    const TimingWaterfall::Segment& segment = waterfall.segments[i];
    if (!segment.duration || !(*segment.duration > 0)) continue;
    const double from = waterfallPosition(waterfall.axis, segment.start, width);
    const double to = waterfallPosition(waterfall.axis, segment.start + *segment.duration, width);
    WaterfallBar bar;
    bar.row = static_cast<int>(i);
    bar.phase = segment.phase;
    bar.width = std::max(2.0, to - from);
    bar.x = std::max(0.0, std::min(from, width - bar.width));
    bar.y = static_cast<double>(i) * rowHeight + (rowHeight - barHeight) / 2;
    bar.height = barHeight;
    bars.push_back(bar);
  }
  return bars;
}

std::vector<WaterfallRow> waterfallRows(const TimingWaterfall& waterfall) {
  std::vector<WaterfallRow> rows;
  for (const TimingWaterfall::Segment& segment : waterfall.segments) {
    rows.push_back({std::string(rowLabel(segment.phase)), TimingWaterfall::durationText(segment.duration),
                    segment.duration && *segment.duration > 0});
  }
  return rows;
}

double waterfallTotalWidth(const TimingWaterfall& waterfall, double width) {
  return std::max(1.0, waterfallPosition(waterfall.axis, waterfall.total, width));
}

std::string waterfallNotes(const std::vector<std::string>& notes) {
  std::string joined;
  for (const std::string& note : notes) {
    if (!joined.empty()) joined += "  ";
    joined += note;
  }
  return joined;
}

WaterfallBarLook waterfallBarLook(TimingWaterfall::Phase phase) {
  using Phase = TimingWaterfall::Phase;
  switch (phase) {
    case Phase::dns: return {Tone::Accent, 0.35};
    case Phase::connect: return {Tone::Accent, 0.60};
    case Phase::tls: return {Tone::Accent};
    case Phase::send: return {Tone::SecondaryMark, 0.45};
    case Phase::wait: return {Tone::AmberMark};
    case Phase::download: break;
  }
  return {Tone::SecondaryMark};
}

}  // namespace corvane
