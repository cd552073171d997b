#pragma once
// The widget's fixed texts, for its QML (WidgetTexts.t.<name>) and its menu. The texts that depend
// on the entry come from TrafficWidgetModel.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace corvane {

class WidgetTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVariantMap t READ texts CONSTANT)

 public:
  using QObject::QObject;
  static QVariantMap texts();

  // The program's name on the desktop and its description.
  static QString displayName() { return QStringLiteral("Corvane Traffic"); }
  static QString description() { return QStringLiteral("Live up and down traffic and the apps using it."); }
  // The context menu, the widget's only control.
  static QString smallSize() { return QStringLiteral("Small"); }
  static QString mediumSize() { return QStringLiteral("Medium"); }
  static QString keepAbove() { return QStringLiteral("Keep above other windows"); }
  static QString startAtLogin() { return QStringLiteral("Start at login"); }
  static QString close() { return QStringLiteral("Close"); }
};

}  // namespace corvane
