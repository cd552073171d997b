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
  // The colour of a verdict as the view models number it (allow 0, deny 1, ask 2).
  Q_INVOKABLE static QColor verdict(int verdict);
};

}  // namespace corvane
