#pragma once
// The fixed texts of the stream views, for their QML: StreamsTexts.t.<name>. The texts that depend on
// state come from the models.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantMap>

namespace corvane {

class StreamsTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVariantMap t READ texts CONSTANT)

 public:
  using QObject::QObject;
  static QVariantMap texts();
};

}  // namespace corvane
