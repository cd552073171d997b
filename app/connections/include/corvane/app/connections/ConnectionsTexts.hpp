#pragma once
// The fixed texts of the connections views, for their QML: ConnectionsTexts.t.<name>, the way
// every area's views reach their fixed texts. The texts that depend on state come from the models.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantMap>

namespace corvane {

class ConnectionsTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVariantMap t READ texts CONSTANT)

 public:
  using QObject::QObject;
  static QVariantMap texts();
};

}  // namespace corvane
