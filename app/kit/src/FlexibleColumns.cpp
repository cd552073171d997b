#include "corvane/app/kit/FlexibleColumns.hpp"

namespace corvane {

std::vector<double> flexibleColumnWidths(std::span<const FlexibleColumn> columns, double width) {
  double idealTotal = 0;
  double slack = 0;
  int growing = 0;
  for (const FlexibleColumn& column : columns) {
    if (column.hidden) continue;
    idealTotal += column.ideal;
    if (column.grows) {
      slack += column.ideal - column.minimum;
      ++growing;
    }
  }
  const double extra = width - idealTotal;
  std::vector<double> widths;
  widths.reserve(columns.size());
  for (const FlexibleColumn& column : columns) {
    if (column.hidden) {
      widths.push_back(0);
    } else if (extra >= 0) {
      widths.push_back(column.grows ? column.ideal + extra / growing : column.ideal);
    } else if (-extra <= slack) {
      widths.push_back(column.grows ? column.ideal + extra * (column.ideal - column.minimum) / slack : column.ideal);
    } else {
      widths.push_back(column.minimum);
    }
  }
  return widths;
}

}  // namespace corvane
