#include "corvane/app/kit/WeightedColumns.hpp"

#include <algorithm>
#include <cmath>

namespace corvane {

std::optional<std::vector<double>> weightedColumnWidths(const std::vector<double>& weights, int count, double width,
                                                        double spacing, double minColumnWidth) {
  if (count <= 0) return std::vector<double>{};
  const auto weight = [&](int i) {
    return i < static_cast<int>(weights.size()) ? weights[static_cast<std::size_t>(i)] : 1.0;
  };
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += weight(i);
  const double available = width - spacing * (count - 1);
  std::vector<double> widths;
  widths.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double column = weight(i) * available / sum;
    if (std::isnan(column) || column < minColumnWidth) return std::nullopt;
    widths.push_back(column);
  }
  return widths;
}

WeightedColumnsLayout weightedColumnsLayout(const WeightedColumnsInput& input, std::optional<double> offeredWidth,
                                            std::optional<double> grantedHeight) {
  const int count = static_cast<int>(input.idealWidths.size());
  const double gaps = input.spacing * std::max(count - 1, 0);
  double width = 0;
  if (offeredWidth) {
    width = *offeredWidth;
  } else {
    for (const double ideal : input.idealWidths) width += ideal;
    width += gaps;
  }
  const auto heightFor = [&](int child, double offered) {
    return input.heightFor ? input.heightFor(child, offered) : 0.0;
  };

  WeightedColumnsLayout layout;
  layout.width = width;
  const auto widths = weightedColumnWidths(input.weights, count, width, input.spacing, input.minColumnWidth);
  if (widths) {
    double tallest = 0;
    for (int i = 0; i < count; ++i) tallest = std::max(tallest, heightFor(i, (*widths)[static_cast<std::size_t>(i)]));
    layout.height = tallest;
    const double rowHeight = grantedHeight.value_or(tallest);
    double x = 0;
    for (int i = 0; i < count; ++i) {
      const double column = (*widths)[static_cast<std::size_t>(i)];
      layout.frames.push_back({x, 0, column, rowHeight});
      x += column + input.spacing;
    }
    return layout;
  }
  layout.stacked = true;
  double y = 0;
  for (int i = 0; i < count; ++i) {
    const double height = heightFor(i, width);
    layout.frames.push_back({0, y, width, height});
    y += height + input.spacing;
  }
  layout.height = count > 0 ? y - input.spacing : 0;
  return layout;
}

}  // namespace corvane
