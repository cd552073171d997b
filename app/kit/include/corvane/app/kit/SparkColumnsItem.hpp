#pragma once
// A sparkline's columns drawn by one item as plain scene-graph rectangles: the columns that
// sparklineColumns lays out for its buckets and size, allowed and asked in `allowedColor`, denied
// stacked on them in `deniedColor`, a one-point `tickColor` mark for a quiet column. A dashboard
// shows dozens of sparklines of thirty columns each: one item for all of a sparkline's columns
// instead of four items per column. Main thread; its nodes are made where Qt Quick renders.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickItem>
#include <QVariantList>
#include <vector>

#include "corvane/app/kit/VerdictCharts.hpp"

namespace corvane {

class SparkColumnsItem : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(SparkColumns)
  // { allowed, denied } per bucket, oldest first, as sparklineBuckets makes them.
  Q_PROPERTY(QVariantList buckets READ buckets WRITE setBuckets NOTIFY bucketsChanged)
  Q_PROPERTY(QColor allowedColor READ allowedColor WRITE setAllowedColor NOTIFY colorsChanged)
  Q_PROPERTY(QColor deniedColor READ deniedColor WRITE setDeniedColor NOTIFY colorsChanged)
  Q_PROPERTY(QColor tickColor READ tickColor WRITE setTickColor NOTIFY colorsChanged)
  // The columns drawn at the item's size: { x, width, allowedHeight, deniedHeight, tick } each.
  Q_PROPERTY(QVariantList columns READ columnList NOTIFY columnsChanged)

 public:
  explicit SparkColumnsItem(QQuickItem* parent = nullptr);

  const QVariantList& buckets() const { return buckets_; }
  void setBuckets(const QVariantList& buckets);
  QColor allowedColor() const { return allowedColor_; }
  void setAllowedColor(const QColor& color);
  QColor deniedColor() const { return deniedColor_; }
  void setDeniedColor(const QColor& color);
  QColor tickColor() const { return tickColor_; }
  void setTickColor(const QColor& color);
  const std::vector<SparkColumn>& columns() const { return columns_; }
  QVariantList columnList() const;

 Q_SIGNALS:
  void bucketsChanged();
  void colorsChanged();
  void columnsChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void geometryChange(const QRectF& next, const QRectF& previous) override;

 private:
  void relayout();

  QVariantList buckets_;
  std::vector<SparkBucket> parsed_;
  std::vector<SparkColumn> columns_;
  QColor allowedColor_ = Qt::transparent;
  QColor deniedColor_ = Qt::transparent;
  QColor tickColor_ = Qt::transparent;
};

}  // namespace corvane
