#pragma once
// The connection inspector for one row: why the flow got its verdict (its rule, or the default
// verdict under the settings now), the remote end, the process and the ways to decide on it.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include "corvane/app/connections/ConnectionRowModel.hpp"
#include "corvane/app/connections/ConnectionsEnvironment.hpp"
#include "corvane/app/connections/QuickDecisionModel.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

class ConnectionInspectorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the connections table.")
  Q_PROPERTY(QString rowId READ rowId CONSTANT)
  Q_PROPERTY(QString appName READ appName CONSTANT)
  Q_PROPERTY(QString appPath READ appPath CONSTANT)
  Q_PROPERTY(QString signingText READ signingText CONSTANT)
  Q_PROPERTY(int verdict READ verdict CONSTANT)
  Q_PROPERTY(QString verdictLabel READ verdictLabel CONSTANT)
  Q_PROPERTY(QString decidedBy READ decidedBy CONSTANT)
  Q_PROPERTY(QString timeText READ timeText CONSTANT)
  Q_PROPERTY(bool hasRule READ hasRule CONSTANT)
  Q_PROPERTY(QString ruleSummary READ ruleSummary CONSTANT)
  Q_PROPERTY(bool pipHost READ pipHost CONSTANT)
  Q_PROPERTY(bool pipPort READ pipPort CONSTANT)
  Q_PROPERTY(bool pipTransport READ pipTransport CONSTANT)
  // The verdict's stripe (the accent allowed, red denied, the amber mark asked) and the three pips'
  // fills, the accent where the matched rule names the field.
  Q_PROPERTY(corvane::tones::Tone verdictTone READ verdictTone CONSTANT)
  Q_PROPERTY(QVariantList pipFills READ pipFills CONSTANT)
  Q_PROPERTY(int specificityScore READ specificityScore CONSTANT)
  Q_PROPERTY(QString defaultSentence READ defaultSentence NOTIFY settingsChanged)
  Q_PROPERTY(QVariantList remoteRows READ remoteRows CONSTANT)
  Q_PROPERTY(QVariantList processRows READ processRows CONSTANT)
  Q_PROPERTY(QVariantMap identity READ identity CONSTANT)
  Q_PROPERTY(RootModelLink* link READ link CONSTANT)
  Q_PROPERTY(QuickDecisionModel* quick READ quick NOTIFY quickChanged)

 public:
  ConnectionInspectorModel(ConnectionsEnvironment& environment, ConnectionRowModel row, QObject* parent = nullptr);

  const ConnectionRowModel& row() const { return row_; }
  QString rowId() const { return QString::fromStdString(row_.id.text()); }
  QString appName() const { return QString::fromStdString(row_.app); }
  QString appPath() const { return QString::fromStdString(row_.event.app.path); }
  QString signingText() const;
  int verdict() const { return static_cast<int>(row_.verdict); }
  QString verdictLabel() const { return QString::fromStdString(row_.verdictLabel); }
  QString decidedBy() const;
  QString timeText() const;
  bool hasRule() const { return row_.matchedRule.has_value(); }
  QString ruleSummary() const { return QString::fromStdString(row_.rule); }
  bool pipHost() const { return row_.matchedRule && row_.matchedRule->host; }
  bool pipPort() const { return row_.matchedRule && row_.matchedRule->port; }
  bool pipTransport() const { return row_.matchedRule && row_.matchedRule->transport; }
  Tone verdictTone() const;
  QVariantList pipFills() const;
  int specificityScore() const { return row_.matchedRule ? static_cast<int>(row_.matchedRule->specificity()) : 0; }
  QString defaultSentence() const;
  // Each { label, value, monospaced }.
  QVariantList remoteRows() const;
  QVariantList processRows() const;
  // The program as the kit's verdict picker takes it.
  QVariantMap identity() const;
  RootModelLink* link() const;
  QuickDecisionModel* quick() const { return quick_.get(); }

  // "Block..." (deny) and "Allow..." (allow): a fresh sheet each time.
  Q_INVOKABLE void startQuickDecision(int verdict);
  Q_INVOKABLE void showRule();
  Q_INVOKABLE void newRuleFromConnection();

 Q_SIGNALS:
  void settingsChanged();
  void quickChanged();

 private:
  QPointer<ConnectionsEnvironment> environment_;
  ConnectionRowModel row_;
  std::unique_ptr<QuickDecisionModel> quick_;
};

// "14:03:27", the time of a date in the user's time zone.
QString timeOfDayText(Date date);

}  // namespace corvane
