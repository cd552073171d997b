#pragma once
// Where the lead, the cells and the dividers of an instrument strip go: side by side when the lead
// and every cell at its least width fit the width offered, else the lead stacked above the cells.

#include <QSizeF>
#include <vector>

namespace corvane {

struct InstrumentStripLayout {
  bool stacked = false;
  double leadWidth = 0;  // the lead's frame
  double cellsY = 0;     // the top of the row of cells
  double cellWidth = 0;  // each cell's share of the row
  double rowHeight = 0;  // the cells' (and dividers') height
  std::vector<double> cellX;
  std::vector<double> dividerX;  // vertical dividers, the lead's first when side by side
  double height = 0;
  bool operator==(const InstrumentStripLayout&) const = default;
};

// `cells` are the cells' ideal sizes.
InstrumentStripLayout instrumentStripLayout(double width, double leadWidth, double cellMinWidth, QSizeF lead,
                                            const std::vector<QSizeF>& cells);

}  // namespace corvane
