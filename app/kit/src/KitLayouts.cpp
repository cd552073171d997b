#include "corvane/app/kit/KitLayouts.hpp"

#include "corvane/app/kit/InstrumentStripLayout.hpp"
#include "corvane/app/kit/PulseChart.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/kit/WeightedColumns.hpp"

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
  return {{QStringLiteral("stacked"), layout.stacked},
          {QStringLiteral("leadWidth"), layout.leadWidth},
          {QStringLiteral("cellsY"), layout.cellsY},
          {QStringLiteral("cellWidth"), layout.cellWidth},
          {QStringLiteral("rowHeight"), layout.rowHeight},
          {QStringLiteral("cellX"), numbers(layout.cellX)},
          {QStringLiteral("dividerX"), numbers(layout.dividerX)},
          {QStringLiteral("height"), layout.height}};
}

QVariantMap KitLayouts::weightedColumns(const QVariantList& weights, double spacing, double minColumnWidth,
                                        double offeredWidth, double grantedHeight, const QVariantList& children) const {
  WeightedColumnsInput input;
  for (const QVariant& weight : weights) input.weights.push_back(weight.toDouble());
  input.spacing = spacing;
  input.minColumnWidth = minColumnWidth;
  std::vector<double> heights;
  for (const QVariant& child : children) {
    const QVariantMap map = child.toMap();
    input.idealWidths.push_back(map.value(QStringLiteral("width")).toDouble());
    heights.push_back(map.value(QStringLiteral("height")).toDouble());
  }
  input.heightFor = [&heights](int child, double) { return heights[static_cast<std::size_t>(child)]; };
  const WeightedColumnsLayout layout =
      weightedColumnsLayout(input, offeredWidth >= 0 ? std::optional<double>(offeredWidth) : std::nullopt,
                            grantedHeight >= 0 ? std::optional<double>(grantedHeight) : std::nullopt);
  QVariantList frames;
  for (const ChildFrame& frame : layout.frames) {
    frames.append(QVariantMap{{QStringLiteral("x"), frame.x},
                              {QStringLiteral("y"), frame.y},
                              {QStringLiteral("width"), frame.width},
                              {QStringLiteral("height"), frame.height}});
  }
  return {{QStringLiteral("stacked"), layout.stacked},
          {QStringLiteral("width"), layout.width},
          {QStringLiteral("height"), layout.height},
          {QStringLiteral("frames"), frames}};
}

QVariantMap KitLayouts::pulseChart(const QVariantList& samples, double width, double height, bool showsAxis) const {
  PulseChartInput input;
  for (const QVariant& item : samples) {
    const QVariantMap map = item.toMap();
    const int verdict = map.value(QStringLiteral("verdict")).toInt();
    input.samples.push_back({Date::fromUnix(map.value(QStringLiteral("start")).toDouble()),
                             verdict == 1   ? Verdict::deny
                             : verdict == 2 ? Verdict::ask
                                            : Verdict::allow,
                             map.value(QStringLiteral("count")).toLongLong()});
  }
  input.width = width;
  input.height = height;
  input.showsAxis = showsAxis;
  const PulseChartLayout layout = pulseChartLayout(input);
  QVariantList bars;
  for (const PulseBar& bar : layout.bars) {
    bars.append(
        QVariantMap{{QStringLiteral("x"), bar.x},
                    {QStringLiteral("y"), bar.y},
                    {QStringLiteral("width"), bar.width},
                    {QStringLiteral("height"), bar.height},
                    {QStringLiteral("tone"), QVariant::fromValue(bar.verdict == Verdict::allow  ? Tone::Selection
                                                                 : bar.verdict == Verdict::deny ? Tone::Red
                                                                                                : Tone::AmberMark)}});
  }
  QVariantList marks;
  for (const PulseAxisMark& mark : layout.marks)
    marks.append(QVariantMap{{QStringLiteral("x"), mark.x}, {QStringLiteral("label"), mark.label}});
  return {{QStringLiteral("plotHeight"), layout.plotHeight},
          {QStringLiteral("bars"), bars},
          {QStringLiteral("marks"), marks},
          {QStringLiteral("accessibleValue"), pulseAccessibleValue(input.samples)}};
}

}  // namespace corvane
