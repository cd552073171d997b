#pragma once
// The kit's layout computations for QML: the singleton `KitLayouts`.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

namespace corvane {

class KitLayouts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  // InstrumentStripLayout as { stacked, leadWidth, cellsY, cellWidth, rowHeight, cellX: [], dividerX: [], height };
  // `cells` is a list of { width, height }.
  Q_INVOKABLE QVariantMap instrumentStrip(double width, double leadWidth, double cellMinWidth, double leadImplicitWidth,
                                          double leadImplicitHeight, const QVariantList& cells) const;
  // WeightedColumns as { stacked, width, height, frames: [{ x, y, width, height }] }. `children` is
  // a list of { width, height } (ideal sizes; a child's height is taken as the same at any width);
  // `offeredWidth` and `grantedHeight` below 0 are none.
  // The pulse chart as { plotHeight, bars: [{ x, y, width, height, tone }], marks: [{ x, label }],
  // accessibleValue }; `samples` is a list of { start (seconds since 1970), verdict (a
  // VerdictStyle verdict), count }; the marks follow the system's time zone and locale.
  Q_INVOKABLE QVariantMap pulseChart(const QVariantList& samples, double width, double height, bool showsAxis) const;
  Q_INVOKABLE QVariantMap weightedColumns(const QVariantList& weights, double spacing, double minColumnWidth,
                                          double offeredWidth, double grantedHeight,
                                          const QVariantList& children) const;
};

}  // namespace corvane
