#pragma once
// What the monitor's body panels share: the framed box with the title in its top border, the
// clip to the inner columns while the panel draws, and the scrolled window of a list.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/cli/Canvas.hpp"

namespace corvane {

// Draws the box over the rectangle (border faint, title steelBold) and clips the canvas to the
// columns x + 2 up to x + width - 2 until it is destroyed, which leaves the canvas unclipped.
class PanelFrame {
 public:
  PanelFrame(Canvas& canvas, int x, int y, int width, int height, std::string_view title);
  ~PanelFrame();
  PanelFrame(const PanelFrame&) = delete;
  PanelFrame& operator=(const PanelFrame&) = delete;

  // The first inner column, x + 2.
  int left() const { return left_; }
  // The inner width, width - 4 (may be below 1 for a panel too narrow to hold text).
  int innerWidth() const { return innerWidth_; }

 private:
  Canvas& canvas_;
  int left_;
  int innerWidth_;
};

// The index of the first of `count` rows shown in a window of `rows` rows: `scroll` bounded so
// the window stays full, and 0 when every row fits.
std::size_t windowStart(std::int64_t scroll, std::size_t count, std::size_t rows);

}  // namespace corvane
