#pragma once
// The kit's layout computations for QML: the singleton `KitLayouts`.

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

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
};

}  // namespace corvane
