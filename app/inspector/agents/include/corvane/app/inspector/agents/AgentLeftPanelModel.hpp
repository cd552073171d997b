#pragma once
// The Agents tab's "What left this computer" panel, with its own reveal, which lasts until
// another session is shown. The tab owns the secrets-only switch: this model shows it and asks
// for changes through its signals. Its sections' rows are keyed by what they stand for
// (AgentPanelFile and the others): a call that arrives in the shown session inserts or changes
// those rows alone, so the others keep their delegates; another session starts the lists again.
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/inspector/agents/AgentSessionList.hpp"
#include "corvane/app/inspector/agents/AgentSessionTexts.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

class AgentLeftPanelModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  Q_PROPERTY(QString filesTitle READ filesTitle CONSTANT)
  Q_PROPERTY(QString filesCount READ filesCount NOTIFY contentChanged)
  // {key, shown, path, size} per file.
  Q_PROPERTY(corvane::KeyedListModel* files READ files CONSTANT)
  Q_PROPERTY(QString moreFiles READ moreFiles NOTIFY contentChanged)
  Q_PROPERTY(QString filesHint READ filesHint NOTIFY contentChanged)
  Q_PROPERTY(bool hasSecrets READ hasSecrets NOTIFY contentChanged)
  Q_PROPERTY(QString secretChip READ secretChip NOTIFY contentChanged)
  Q_PROPERTY(QString secretsTitle READ secretsTitle CONSTANT)
  // {key, text, value} per secret found.
  Q_PROPERTY(corvane::KeyedListModel* secrets READ secrets CONSTANT)
  Q_PROPERTY(QString moreSecrets READ moreSecrets NOTIFY contentChanged)
  Q_PROPERTY(bool revealed READ revealed NOTIFY contentChanged)
  Q_PROPERTY(QString revealTitle READ revealTitle NOTIFY contentChanged)
  Q_PROPERTY(QString revealTip READ revealTip NOTIFY contentChanged)
  Q_PROPERTY(QString showCallsTitle READ showCallsTitle NOTIFY contentChanged)
  Q_PROPERTY(QString blockTitle READ blockTitle CONSTANT)
  Q_PROPERTY(QString blockTip READ blockTip CONSTANT)
  Q_PROPERTY(QString soonNote READ soonNote CONSTANT)
  Q_PROPERTY(QString noSecrets READ noSecrets NOTIFY contentChanged)
  // {key, text, masked} per expected API key.
  Q_PROPERTY(corvane::KeyedListModel* keys READ keys CONSTANT)
  Q_PROPERTY(QString domainsTitle READ domainsTitle CONSTANT)
  Q_PROPERTY(QString domainScope READ domainScope NOTIFY contentChanged)
  // {key, host, word, tone, wordTone} per domain.
  Q_PROPERTY(corvane::KeyedListModel* domains READ domains CONSTANT)
  Q_PROPERTY(QString noDomains READ noDomains NOTIFY contentChanged)
  Q_PROPERTY(QString verdictsNote READ verdictsNote CONSTANT)

 public:
  using QObject::QObject;

  // A session with another id than the one shown starts masked again.
  void show(const AgentSession& session, std::vector<FlowEvent> events, std::vector<InspectorSession> rows,
            bool secretsOnly, const QTimeZone& zone, std::string home);
  const AgentPanelContent& content() const { return content_; }

  QString title() const { return QStringLiteral("What left this computer"); }
  QString subtitle() const { return QStringLiteral("Read from request headers and bodies, nothing is sent anywhere."); }
  QString filesTitle() const { return QStringLiteral("Files sent to the model"); }
  QString filesCount() const { return text(content_.filesCount); }
  KeyedListModel* files() { return &files_; }
  QString moreFiles() const { return text(content_.moreFiles); }
  QString filesHint() const { return text(content_.filesHint); }
  bool hasSecrets() const { return !content_.secrets.empty(); }
  QString secretChip() const { return text(content_.secretChip); }
  QString secretsTitle() const { return QStringLiteral("Found in outgoing requests"); }
  KeyedListModel* secrets() { return &secrets_; }
  QString moreSecrets() const { return text(content_.moreSecrets); }
  bool revealed() const { return revealed_; }
  QString revealTitle() const { return text(content_.revealTitle); }
  QString revealTip() const { return text(content_.revealTip); }
  QString showCallsTitle() const { return text(content_.showCallsTitle); }
  QString blockTitle() const { return QStringLiteral("Block secrets for this agent"); }
  QString blockTip() const {
    return QStringLiteral("Soon: stop a request that carries a secret before it leaves this computer.");
  }
  QString soonNote() const { return QStringLiteral("soon"); }
  QString noSecrets() const { return text(content_.noSecrets); }
  KeyedListModel* keys() { return &keys_; }
  QString domainsTitle() const { return QStringLiteral("Domains this agent reached"); }
  QString domainScope() const { return text(content_.domainScope); }
  KeyedListModel* domains() { return &domains_; }
  QString noDomains() const { return text(content_.noDomains); }
  QString verdictsNote() const { return QStringLiteral("Verdicts come from Corvane's filter. Change them in Rules."); }

  Q_INVOKABLE void toggleReveal();
  Q_INVOKABLE void toggleSecretsOnly() { Q_EMIT secretsOnlyRequested(!secretsOnly_); }

 Q_SIGNALS:
  void contentChanged();
  void secretsOnlyRequested(bool on);

 private:
  static QString text(const std::string& value) { return QString::fromStdString(value); }
  void rebuild(bool anotherSession);

  std::optional<AgentSession> session_;
  std::vector<FlowEvent> events_;
  std::vector<InspectorSession> rows_;
  bool secretsOnly_ = false;
  bool revealed_ = false;
  bool shownRevealed_ = false;
  QTimeZone zone_;
  std::string home_;
  AgentPanelContent content_;
  KeyedMapRows files_{{"key", "shown", "path", "size"}};
  KeyedMapRows secrets_{{"key", "text", "value"}};
  KeyedMapRows keys_{{"key", "text", "masked"}};
  KeyedMapRows domains_{{"key", "host", "word", "tone", "wordTone"}};
};

}  // namespace corvane
