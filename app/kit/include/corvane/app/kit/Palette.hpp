#pragma once
// The kit's colours for the current appearance (light or dark, normal or increased contrast): the
// QML singleton `Colors` of Corvane.Kit (`color: Colors.text`; QtQuick has a type named Palette
// already), so views never write a colour. A first set, for the
// window background, surfaces, text and the brand accent; more come with the kit's controls.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "corvane/app/kit/Appearance.hpp"

namespace corvane {

class Palette : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Colors)
  QML_SINGLETON
  Q_PROPERTY(QColor window READ window NOTIFY changed)
  Q_PROPERTY(QColor surface READ surface NOTIFY changed)
  Q_PROPERTY(QColor separator READ separator NOTIFY changed)
  Q_PROPERTY(QColor text READ text NOTIFY changed)
  Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
  Q_PROPERTY(QColor accent READ accent NOTIFY changed)

 public:
  explicit Palette(Appearance* appearance, QObject* parent = nullptr);

  QColor window() const;
  QColor surface() const;
  QColor separator() const;
  QColor text() const;
  QColor secondaryText() const;
  // The brand accent (Color.brandAccent).
  QColor accent() const;

  // The colours for given values, for C++ that draws (the tray icon).
  static QColor textFor(const AppearanceValues& values);

  static Palette* create(QQmlEngine* engine, QJSEngine* script);

 Q_SIGNALS:
  void changed();

 private:
  AppearanceValues values() const { return appearance_ ? appearance_->values() : AppearanceValues{}; }
  QPointer<Appearance> appearance_;
};

}  // namespace corvane
