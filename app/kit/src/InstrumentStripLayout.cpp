#include "corvane/app/kit/InstrumentStripLayout.hpp"

#include <algorithm>

namespace corvane {

InstrumentStripLayout instrumentStripLayout(double width, double leadWidth, double cellMinWidth, QSizeF lead,
                                            const std::vector<QSizeF>& cells) {
  const double count = static_cast<double>(cells.size());
  double least = leadWidth + count;  // the lead, and one divider before each cell
  double tallest = 0;
  for (const QSizeF& cell : cells) {
    least += std::max(cellMinWidth, cell.width());
    tallest = std::max(tallest, cell.height());
  }
  InstrumentStripLayout layout;
  layout.stacked = least > width;
  layout.leadWidth = layout.stacked ? width : leadWidth;
  // Side by side the row is as high as the tallest of the lead and the cells; stacked, the cells
  // sit under the lead and a one-point hairline.
  const double start = layout.stacked ? 0 : leadWidth + 1;
  layout.cellsY = layout.stacked ? lead.height() + 1 : 0;
  layout.rowHeight = layout.stacked ? tallest : std::max(tallest, lead.height());
  const double dividers = layout.stacked ? std::max(count - 1, 0.0) : count;
  const double free = layout.stacked ? width : width - leadWidth;
  layout.cellWidth = count > 0 ? std::max(0.0, (free - dividers) / count) : 0;
  if (!layout.stacked) layout.dividerX.push_back(leadWidth);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const double x = start + static_cast<double>(i) * (layout.cellWidth + 1);
    if (i > 0) layout.dividerX.push_back(x - 1);
    layout.cellX.push_back(x);
  }
  layout.height = layout.cellsY + layout.rowHeight;
  return layout;
}

}  // namespace corvane
