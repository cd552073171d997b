#include "corvane/app/inspector/agents/AgentLeftPanelModel.hpp"

#include <QVariantMap>

namespace corvane {

namespace {

QString q(const std::string& value) { return QString::fromStdString(value); }

void fill(KeyedMapRows& list, std::vector<QVariantMap> rows, bool anotherSession) {
  if (anotherSession) {
    list.resetRows(std::move(rows));
  } else {
    list.setRows(std::move(rows));
  }
}

}  // namespace

void AgentLeftPanelModel::show(const AgentSession& session, std::vector<FlowEvent> events,
                               std::vector<InspectorSession> rows, bool secretsOnly, const QTimeZone& zone,
                               std::string home) {
  const bool anotherSession = !session_ || session_->id != session.id;
  if (anotherSession) revealed_ = false;
  session_ = session;
  events_ = std::move(events);
  rows_ = std::move(rows);
  secretsOnly_ = secretsOnly;
  zone_ = zone;
  home_ = std::move(home);
  rebuild(anotherSession);
}

void AgentLeftPanelModel::toggleReveal() {
  revealed_ = !revealed_;
  rebuild(false);
}

void AgentLeftPanelModel::rebuild(bool anotherSession) {
  if (!session_) return;
  AgentPanelContent content = panelContent(*session_, events_, rows_, revealed_, secretsOnly_, zone_, home_);
  if (content == content_ && revealed_ == shownRevealed_) return;
  content_ = std::move(content);
  shownRevealed_ = revealed_;

  std::vector<QVariantMap> files;
  for (const AgentPanelFile& file : content_.files) {
    files.push_back(QVariantMap{{QStringLiteral("key"), q(file.path)},
                                {QStringLiteral("shown"), q(file.shown)},
                                {QStringLiteral("path"), q(file.path)},
                                {QStringLiteral("size"), q(file.size)}});
  }
  fill(files_, std::move(files), anotherSession);
  std::vector<QVariantMap> secrets;
  for (const AgentPanelSecret& secret : content_.secrets) {
    secrets.push_back(QVariantMap{{QStringLiteral("key"), q(secret.id)},
                                  {QStringLiteral("text"), q(secret.text)},
                                  {QStringLiteral("value"), q(secret.value)}});
  }
  fill(secrets_, std::move(secrets), anotherSession);
  std::vector<QVariantMap> keys;
  for (const AgentPanelKey& key : content_.keys) {
    keys.push_back(QVariantMap{{QStringLiteral("key"), q(key.id)},
                               {QStringLiteral("text"), q(key.text)},
                               {QStringLiteral("masked"), q(key.masked)}});
  }
  fill(keys_, std::move(keys), anotherSession);
  std::vector<QVariantMap> domains;
  for (const AgentPanelDomain& domain : content_.domains) {
    domains.push_back(QVariantMap{{QStringLiteral("key"), q(domain.host)},
                                  {QStringLiteral("host"), q(domain.host)},
                                  {QStringLiteral("word"), q(domain.word)},
                                  {QStringLiteral("tone"), QVariant::fromValue(domain.tone)},
                                  {QStringLiteral("wordTone"), QVariant::fromValue(domain.wordTone)}});
  }
  fill(domains_, std::move(domains), anotherSession);
  Q_EMIT contentChanged();
}

}  // namespace corvane
