#pragma once
// The default verdict control: the verdict for connections no rule matches, shown as Deny and
// disabled while Network Lock or Travel Mode restricts the network. Each choice is a copy of the
// whole settings handed to the rules client. Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "corvane/app/filtercontrol/FilterSettingsState.hpp"

namespace corvane {

class DefaultVerdictModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the rules views\' owners.")
  Q_PROPERTY(int selection READ selection NOTIFY changed)
  Q_PROPERTY(bool restricted READ restricted NOTIFY changed)
  Q_PROPERTY(QString help READ help NOTIFY changed)
  Q_PROPERTY(QString label READ label CONSTANT)

 public:
  explicit DefaultVerdictModel(FilterSettingsState* rules, QObject* parent = nullptr);

  // VerdictStyle numbers: deny while restricted, else the default verdict.
  int selection() const;
  bool restricted() const;
  QString help() const;
  QString label() const { return QStringLiteral("Everything else"); }

  // Ignored while restricted (the control is disabled then).
  Q_INVOKABLE void choose(int verdict);

 Q_SIGNALS:
  void changed();

 private:
  QPointer<FilterSettingsState> rules_;
};

}  // namespace corvane
