#pragma once
// The fixed texts of the set-up guide's views and what its building blocks compute, for their
// QML: OnboardingTexts.t.<name> and the invokables below. Texts that depend on state come from
// the guide's models.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace corvane {

// The heading of a problem the system reported, above its message.
inline constexpr const char* problemFigureTitle = "The system reported a problem";

class OnboardingTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVariantMap t READ texts CONSTANT)

 public:
  using QObject::QObject;
  static QVariantMap texts();

  // "Step N of 4" for a raw step value; empty for a value that is no step.
  Q_INVOKABLE QString stepCaption(int step) const;
};

}  // namespace corvane
