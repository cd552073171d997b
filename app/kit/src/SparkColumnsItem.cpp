#include "corvane/app/kit/SparkColumnsItem.hpp"

#include <QQuickWindow>
#include <QSGRectangleNode>
#include <algorithm>
#include <cmath>
#include <utility>

#include "corvane/app/kit/VerdictChartsQml.hpp"

namespace corvane {

SparkColumnsItem::SparkColumnsItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void SparkColumnsItem::setBuckets(const QVariantList& buckets) {
  if (buckets == buckets_) return;
  buckets_ = buckets;
  parsed_ = VerdictChartGeometry::bucketsFrom(buckets_);
  Q_EMIT bucketsChanged();
  relayout();
}

void SparkColumnsItem::setAllowedColor(const QColor& color) {
  if (color == allowedColor_) return;
  allowedColor_ = color;
  Q_EMIT colorsChanged();
  update();
}

void SparkColumnsItem::setDeniedColor(const QColor& color) {
  if (color == deniedColor_) return;
  deniedColor_ = color;
  Q_EMIT colorsChanged();
  update();
}

void SparkColumnsItem::setTickColor(const QColor& color) {
  if (color == tickColor_) return;
  tickColor_ = color;
  Q_EMIT colorsChanged();
  update();
}

QVariantList SparkColumnsItem::columnList() const { return VerdictChartGeometry::columnsTo(columns_); }

void SparkColumnsItem::geometryChange(const QRectF& next, const QRectF& previous) {
  QQuickItem::geometryChange(next, previous);
  if (next.size() != previous.size()) relayout();
}

void SparkColumnsItem::relayout() {
  std::vector<SparkColumn> columns = sparklineColumns(parsed_, width(), height());
  if (columns == columns_) return;
  columns_ = std::move(columns);
  Q_EMIT columnsChanged();
  update();
}

QSGNode* SparkColumnsItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  // Made whole again each time: a few dozen rectangles, changed only when the buckets are.
  delete old;
  QQuickWindow* shown = window();
  if (!shown || columns_.empty()) return nullptr;
  auto* root = new QSGNode;
  // Out to whole device pixels, as the unsmoothed rectangles that drew the columns before did: a
  // column is about a point wide, and smoothed edges would pale it.
  const double ratio = shown->effectiveDevicePixelRatio();
  const auto snapped = [ratio](double from, double length) {
    const double start = std::floor(from * ratio + 1e-6);
    return std::pair{start / ratio, std::max(1.0, std::ceil((from + length) * ratio - 1e-6) - start) / ratio};
  };
  const auto add = [&](double x, double y, double w, double h, const QColor& color) {
    if (w <= 0 || h <= 0 || color.alpha() == 0) return;
    const auto [left, across] = snapped(x, w);
    const auto [top, down] = snapped(y, h);
    QSGRectangleNode* node = shown->createRectangleNode();
    node->setRect(QRectF(left, top, across, down));
    node->setColor(color);
    root->appendChildNode(node);
  };
  const double bottom = height();
  for (const SparkColumn& column : columns_) {
    if (column.tick) add(column.x, bottom - 1, column.width, 1, tickColor_);
    add(column.x, bottom - column.allowedHeight, column.width, column.allowedHeight, allowedColor_);
    add(column.x, bottom - column.allowedHeight - column.deniedHeight, column.width, column.deniedHeight, deniedColor_);
  }
  return root;
}

}  // namespace corvane
