#include "corvane/cli/PanelFrame.hpp"

#include <algorithm>
#include <climits>

namespace corvane {
namespace {

int clampedInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)); }

}  // namespace

PanelFrame::PanelFrame(Canvas& canvas, int x, int y, int width, int height, std::string_view title)
    : canvas_(canvas),
      left_(clampedInt(static_cast<std::int64_t>(x) + 2)),
      innerWidth_(clampedInt(static_cast<std::int64_t>(width) - 4)) {
  canvas_.box(x, y, width, height, title, Style::faint, Style::steelBold);
  // An empty range (upper not above lower) lets nothing through.
  canvas_.setClip(ColumnRange{left_, clampedInt(static_cast<std::int64_t>(left_) + std::max(innerWidth_, 0))});
}

PanelFrame::~PanelFrame() { canvas_.setClip(std::nullopt); }

std::size_t windowStart(std::int64_t scroll, std::size_t count, std::size_t rows) {
  if (count < rows || scroll <= 0) return 0;
  return std::min(static_cast<std::size_t>(scroll), count - rows);
}

}  // namespace corvane
