#pragma once
// The quick decision sheet: one flow becomes a block or allow rule for the program, its host, or its
// host and port, kept for ever (a stored rule) or until restart (a session rule of the filter).

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include "corvane/app/connections/ConnectionsEnvironment.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

class QuickDecisionModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the connection inspector.")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString appName READ appName CONSTANT)
  Q_PROPERTY(QString appPath READ appPath CONSTANT)
  Q_PROPERTY(QString caption READ caption CONSTANT)
  Q_PROPERTY(QString rememberCaption READ rememberCaption CONSTANT)
  Q_PROPERTY(QString cancelTitle READ cancelTitle CONSTANT)
  Q_PROPERTY(QString confirmTitle READ confirmTitle CONSTANT)
  Q_PROPERTY(bool isBlock READ isBlock CONSTANT)
  // The confirm button: red for a block, the accent for an allow.
  Q_PROPERTY(corvane::tones::Tone confirmTone READ confirmTone CONSTANT)
  Q_PROPERTY(QVariantList granularityOptions READ granularityOptions CONSTANT)
  Q_PROPERTY(QVariantList scopeOptions READ scopeOptions CONSTANT)
  Q_PROPERTY(int granularity READ granularity WRITE setGranularity NOTIFY choiceChanged)
  Q_PROPERTY(int scope READ scope WRITE setScope NOTIFY choiceChanged)
  Q_PROPERTY(QString summary READ summary NOTIFY choiceChanged)

 public:
  QuickDecisionModel(ConnectionsEnvironment& environment, FlowEvent event, Verdict verdict, QObject* parent = nullptr);

  QString title() const;
  QString appName() const;
  QString appPath() const { return QString::fromStdString(event_.app.path); }
  QString caption() const;
  QString rememberCaption() const { return QStringLiteral("Remember"); }
  QString cancelTitle() const { return QStringLiteral("Cancel"); }
  QString confirmTitle() const;
  bool isBlock() const { return verdict_ == Verdict::deny; }
  Tone confirmTone() const { return isBlock() ? Tone::Red : Tone::Accent; }
  // Each { value, title, enabled }.
  QVariantList granularityOptions() const;
  QVariantList scopeOptions() const;
  int granularity() const { return static_cast<int>(granularity_); }
  void setGranularity(int value);
  int scope() const { return static_cast<int>(scope_); }
  void setScope(int value);
  QString summary() const;

  // Stores the rule (for ever) or hands it to the filter for its run (until restart), then closes.
  Q_INVOKABLE void confirm();
  Q_INVOKABLE void cancel();

 Q_SIGNALS:
  void choiceChanged();
  void closed();

 private:
  QPointer<ConnectionsEnvironment> environment_;
  FlowEvent event_;
  Verdict verdict_;
  RuleGranularity granularity_ = RuleGranularity::appAndHost;
  RuleScope scope_ = RuleScope::forever;
};

}  // namespace corvane
