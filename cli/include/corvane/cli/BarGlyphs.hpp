#pragma once
// Rates drawn as column charts and proportions as horizontal bars, in Unicode block elements.

#include <span>
#include <string>
#include <vector>

namespace corvane {

// `height` rows of `width` characters, top row first, one column per sample: the last `width`
// samples (oldest on the left, zeros in front when fewer), scaled to `peak` (1 when not
// positive) in eighths of a row. A positive sample shows at least one eighth. Empty when width
// or height is not positive.
std::vector<std::string> columnChartRows(std::span<const double> samples, int width, int height, double peak);

// `width` characters: full blocks and one partial left block for `fraction` (clamped to 0..1) of
// the width, measured in eighths of a cell, then spaces. Empty when width is below 1.
std::string horizontalBar(int width, double fraction);

}  // namespace corvane
