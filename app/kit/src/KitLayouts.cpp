#include "corvane/app/kit/KitLayouts.hpp"

#include "corvane/app/kit/InstrumentStripLayout.hpp"

namespace corvane {
namespace {

QVariantList numbers(const std::vector<double>& values) {
  QVariantList list;
  for (const double value : values) list.append(value);
  return list;
}

}  // namespace

QVariantMap KitLayouts::instrumentStrip(double width, double leadWidth, double cellMinWidth, double leadImplicitWidth,
                                        double leadImplicitHeight, const QVariantList& cells) const {
  std::vector<QSizeF> sizes;
  for (const QVariant& cell : cells) {
    const QVariantMap map = cell.toMap();
    sizes.emplace_back(map.value(QStringLiteral("width")).toDouble(), map.value(QStringLiteral("height")).toDouble());
  }
  const InstrumentStripLayout layout =
      instrumentStripLayout(width, leadWidth, cellMinWidth, QSizeF(leadImplicitWidth, leadImplicitHeight), sizes);
  return {{QStringLiteral("stacked"), layout.stacked},     {QStringLiteral("leadWidth"), layout.leadWidth},
          {QStringLiteral("cellsY"), layout.cellsY},       {QStringLiteral("cellWidth"), layout.cellWidth},
          {QStringLiteral("rowHeight"), layout.rowHeight}, {QStringLiteral("cellX"), numbers(layout.cellX)},
          {QStringLiteral("dividerX"), numbers(layout.dividerX)}, {QStringLiteral("height"), layout.height}};
}

}  // namespace corvane
