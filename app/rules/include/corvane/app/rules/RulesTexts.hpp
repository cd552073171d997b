#pragma once
// The fixed texts of the rules views, for their QML: RulesTexts.t.<name>. The texts that depend
// on state come from the views' models.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantMap>

namespace corvane {

class RulesTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVariantMap t READ texts CONSTANT)

 public:
  using QObject::QObject;
  static QVariantMap texts();
  // A specificity meter's or pips' score and accessible name ("Specificity 6 of 7") for the fields a rule names.
  Q_INVOKABLE int specificityScore(bool host, bool port, bool transport) const;
  Q_INVOKABLE QString specificityLabel(bool host, bool port, bool transport) const;
};

}  // namespace corvane
