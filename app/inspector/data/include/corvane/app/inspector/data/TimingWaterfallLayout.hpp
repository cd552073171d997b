#pragma once
// Where the timing waterfall's marks go in a bar area of a given width: tick lines and labels,
// one bar per phase that took time, the total's line. Pure, so the picture is tested as numbers.

#include <string>
#include <vector>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/shared/inspector/TimingWaterfall.hpp"

namespace corvane {

struct WaterfallTick {
  // The line, kept half a point inside the area so the first and last show whole.
  double lineX = 0;
  // The label's anchor: the first label starts there, the last ends there, others are centred.
  double labelX = 0;
  enum class Anchor { leading, centre, trailing } anchor = Anchor::centre;
  std::string label;
};

struct WaterfallBar {
  int row = 0;
  TimingWaterfall::Phase phase = TimingWaterfall::Phase::dns;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// A phase bar's colour: a tone and the alpha it is drawn at (negative: the tone's own). The
// connection's set-up (DNS, connect, TLS) in deepening accents, the request's sending in a faint
// grey, the wait for the server in amber, the download in grey.
struct WaterfallBarLook {
  Tone tone = Tone::SecondaryMark;
  double alpha = -1;
  bool operator==(const WaterfallBarLook&) const = default;
};
WaterfallBarLook waterfallBarLook(TimingWaterfall::Phase phase);

struct WaterfallRow {
  std::string label;
  std::string duration;
  // A phase that took time reads in the primary colour, else the secondary.
  bool took = false;
};

// The position of `seconds` in an area `width` wide: 0 without an axis end or before 0, the width at most.
double waterfallPosition(const TimingAxis& axis, double seconds, double width);
std::vector<WaterfallTick> waterfallTicks(const TimingAxis& axis, double width);
// At least 2 points wide, moved left when needed to end inside the area.
std::vector<WaterfallBar> waterfallBars(const TimingWaterfall& waterfall, double width, double rowHeight,
                                        double barHeight);
std::vector<WaterfallRow> waterfallRows(const TimingWaterfall& waterfall);
// The total's line: as wide as the total's position, at least 1 point.
double waterfallTotalWidth(const TimingWaterfall& waterfall, double width);
// The notes under the waterfall, joined with two spaces.
std::string waterfallNotes(const std::vector<std::string>& notes);

}  // namespace corvane
