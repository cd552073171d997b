#pragma once
// The map palette for the Map section's QML: the fixed dark colours its stage, tooltip and legend
// marks draw with, whatever the appearance.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace corvane {

class MapColors : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor background READ background CONSTANT)
  Q_PROPERTY(QColor surface READ surface CONSTANT)
  Q_PROPERTY(QColor text READ text CONSTANT)
  Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
  Q_PROPERTY(QColor textTertiary READ textTertiary CONSTANT)
  Q_PROPERTY(QColor blue READ blue CONSTANT)
  Q_PROPERTY(QColor amber READ amber CONSTANT)
  Q_PROPERTY(QColor red READ red CONSTANT)
  Q_PROPERTY(QColor plateBackground READ plateBackground CONSTANT)
  Q_PROPERTY(QColor plateOutline READ plateOutline CONSTANT)
  Q_PROPERTY(QColor tooltipBackground READ tooltipBackground CONSTANT)
  Q_PROPERTY(QColor tooltipOutline READ tooltipOutline CONSTANT)
  Q_PROPERTY(QColor scanline READ scanline CONSTANT)
  Q_PROPERTY(QColor vignetteClear READ vignetteClear CONSTANT)
  Q_PROPERTY(QColor vignetteEdge READ vignetteEdge CONSTANT)

 public:
  using QObject::QObject;
  static QColor background();
  static QColor surface();
  static QColor text();
  static QColor textSecondary();
  static QColor textTertiary();
  static QColor blue();
  static QColor amber();
  static QColor red();
  static QColor plateBackground();
  static QColor plateOutline();
  static QColor tooltipBackground();
  static QColor tooltipOutline();
  static QColor scanline();
  static QColor vignetteClear();
  static QColor vignetteEdge();
  // The colour of a verdict as the view models number it (allow 0, deny 1, ask 2).
  Q_INVOKABLE static QColor verdict(int verdict);
};

}  // namespace corvane
