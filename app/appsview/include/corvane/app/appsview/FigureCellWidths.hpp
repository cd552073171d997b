#pragma once
// The widths of the app detail's figure cells across a row: what Qt's row layout would give cells
// that fill, so the four cells share the row as the other panes' rows do.

#include <span>
#include <vector>

namespace corvane {

// Each cell prefers its least width but at least `preferredFloor`. With room for every preferred
// width the cells grow from them in proportion; short of it they squeeze toward their least widths;
// with no room past the least widths every cell is at its least width (the row overflows rather
// than cut a title).
std::vector<double> figureCellWidths(std::span<const double> leastWidths, double width, double preferredFloor = 100);

}  // namespace corvane
