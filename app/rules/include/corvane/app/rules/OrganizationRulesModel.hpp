#pragma once
// The box of the organisation's rules: while a configuration profile manages the rules, the rules
// it forces, one read-only line each in the profile's order; nothing otherwise.
// The user cannot change them here; the caption says how many of the user's own rules they
// override. Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "corvane/app/rules/RulesEnvironment.hpp"

namespace corvane {

class OrganizationRulesModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the rules views' models.")
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString count READ count NOTIFY changed)
  // The box's caption, with how many of the user's rules the organisation's override.
  Q_PROPERTY(QString caption READ caption NOTIFY changed)
  Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
  // [{ id, verdict (Verdict as int), summary, detail, state }], one per organisation rule.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

 public:
  explicit OrganizationRulesModel(RulesEnvironment* environment, QObject* parent = nullptr);

  bool shown() const;
  QString title() const { return QStringLiteral("Rules from your organisation"); }
  QString count() const;
  QString caption() const;
  // How many of the user's rules (enabled or not) an organisation rule in force covers now.
  int overriddenCount() const;
  QString emptyText() const { return QStringLiteral("The configuration profile manages the rules but sets none."); }
  QVariantList rows() const;

 Q_SIGNALS:
  void changed();

 private:
  QPointer<RulesEnvironment> environment_;
};

}  // namespace corvane
