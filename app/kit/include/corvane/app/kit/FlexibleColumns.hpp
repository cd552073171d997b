#pragma once
// Table columns at their ideal widths, where the growing ones share what is left over and, short
// of room, give up space first down to their minimums (the Inspector's request table).

#include <span>
#include <vector>

namespace corvane {

struct FlexibleColumn {
  double ideal = 0;
  double minimum = 0;
  // Takes an equal share of the room past the ideal widths, and gives room back first.
  bool grows = false;
  // Takes no room at all.
  bool hidden = false;
};

// Each column's width across `width`: every shown column at its ideal with the rest shared by the
// growing ones; when short, the growing ones shrink in proportion to how far each may, down to
// their minimums; shorter still, every shown column at its minimum (the table scrolls). Hidden
// columns are 0 wide.
std::vector<double> flexibleColumnWidths(std::span<const FlexibleColumn> columns, double width);

}  // namespace corvane
