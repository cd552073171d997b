#include "corvane/cli/BarGlyphs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvane {
namespace {

constexpr const char* fullBlock = "\u2588";

// U+2581 (one eighth) to U+2587 (seven eighths).
const char* lowerBlock(int eighths) {
  static constexpr const char* blocks[] = {"\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587"};
  return blocks[eighths - 1];
}

// U+258F (one eighth) to U+2589 (seven eighths).
const char* leftBlock(int eighths) {
  static constexpr const char* blocks[] = {"\u258F", "\u258E", "\u258D", "\u258C", "\u258B", "\u258A", "\u2589"};
  return blocks[eighths - 1];
}

// Clamped to 0..1; not a number counts as 0.
double unitFraction(double value) { return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0); }

}  // namespace

std::vector<std::string> columnChartRows(std::span<const double> samples, int width, int height, double peak) {
  if (width <= 0 || height <= 0) return {};
  const double scale = peak > 0 ? peak : 1;
  const std::size_t columns = static_cast<std::size_t>(width);
  std::vector<std::int64_t> levels(columns, 0);
  const std::size_t shown = std::min(samples.size(), columns);
  const std::span<const double> last = samples.subspan(samples.size() - shown);
  for (std::size_t i = 0; i < shown; ++i) {
    const double value = last[i];
    if (!(value > 0)) continue;
    const auto level = static_cast<std::int64_t>(std::round(unitFraction(value / scale) * height * 8.0));
    levels[columns - shown + i] = std::max<std::int64_t>(level, 1);
  }
  std::vector<std::string> rows;
  rows.reserve(static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    const std::int64_t base = static_cast<std::int64_t>(height - 1 - row) * 8;
    std::string line;
    line.reserve(columns * 3);
    for (const std::int64_t level : levels) {
      const std::int64_t d = level - base;
      if (d >= 8)
        line += fullBlock;
      else if (d <= 0)
        line += ' ';
      else
        line += lowerBlock(static_cast<int>(d));
    }
    rows.push_back(std::move(line));
  }
  return rows;
}

std::string horizontalBar(int width, double fraction) {
  if (width < 1) return {};
  const auto eighths = static_cast<std::int64_t>(std::round(width * 8.0 * unitFraction(fraction)));
  const std::int64_t full = eighths / 8;
  const int remainder = static_cast<int>(eighths % 8);
  std::string bar;
  bar.reserve(static_cast<std::size_t>(width) * 3);
  for (std::int64_t i = 0; i < full; ++i) bar += fullBlock;
  std::int64_t cells = full;
  if (remainder > 0) {
    bar += leftBlock(remainder);
    ++cells;
  }
  bar.append(static_cast<std::size_t>(width - cells), ' ');
  return bar;
}

}  // namespace corvane
