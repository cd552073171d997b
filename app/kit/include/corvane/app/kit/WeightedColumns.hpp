#pragma once
// Columns whose widths follow weights, which stack into full-width rows when the width offered
// cannot give every column its least width (the overview's rows of cards, 18 points apart).

#include <functional>
#include <optional>
#include <vector>

namespace corvane {

// The width of each of `count` columns across `width`, `spacing` apart: weight i is weights[i], or
// 1 past the list's end (weights beyond `count` are ignored). None when a column would be
// narrower than `minColumnWidth` or is not a number (weights summing to 0): the children stack.
// No children fit, as an empty list.
std::optional<std::vector<double>> weightedColumnWidths(const std::vector<double>& weights, int count, double width,
                                                        double spacing, double minColumnWidth);

struct ChildFrame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const ChildFrame&) const = default;
};

struct WeightedColumnsLayout {
  bool stacked = false;
  std::vector<ChildFrame> frames;  // in child order
  double width = 0;
  double height = 0;
  bool operator==(const WeightedColumnsLayout&) const = default;
};

struct WeightedColumnsInput {
  std::vector<double> weights;
  double spacing = 0;
  double minColumnWidth = 0;
  // Each child's ideal width, asked only when no width is offered.
  std::vector<double> idealWidths;
  // A child's height when offered a width.
  std::function<double(int child, double width)> heightFor;
};

// Measures and places the children: in the offered width (none: the children's ideal widths and
// the spacing between them), side by side when the columns fit, each offered its column's width
// and the row's height (`grantedHeight` when the parent grants one, else the tallest child's),
// else stacked at the full width, each at its own height, `spacing` apart.
WeightedColumnsLayout weightedColumnsLayout(const WeightedColumnsInput& input, std::optional<double> offeredWidth,
                                            std::optional<double> grantedHeight = std::nullopt);

}  // namespace corvane
