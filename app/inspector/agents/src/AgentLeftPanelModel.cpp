#include "corvane/app/inspector/agents/AgentLeftPanelModel.hpp"

#include <QVariantMap>

namespace corvane {

namespace {

QString q(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

void AgentLeftPanelModel::show(const AgentSession& session, std::vector<FlowEvent> events,
                               std::vector<InspectorSession> rows, bool secretsOnly, const QTimeZone& zone,
                               std::string home) {
  if (!session_ || session_->id != session.id) revealed_ = false;
  session_ = session;
  events_ = std::move(events);
  rows_ = std::move(rows);
  secretsOnly_ = secretsOnly;
  zone_ = zone;
  home_ = std::move(home);
  rebuild();
}

void AgentLeftPanelModel::toggleReveal() {
  revealed_ = !revealed_;
  rebuild();
}

void AgentLeftPanelModel::rebuild() {
  if (!session_) return;
  AgentPanelContent content = panelContent(*session_, events_, rows_, revealed_, secretsOnly_, zone_, home_);
  if (content == content_ && revealed_ == shownRevealed_) return;
  content_ = std::move(content);
  shownRevealed_ = revealed_;
  Q_EMIT contentChanged();
}

QVariantList AgentLeftPanelModel::files() const {
  QVariantList out;
  for (const AgentPanelFile& file : content_.files) {
    out.append(QVariantMap{{QStringLiteral("shown"), q(file.shown)},
                           {QStringLiteral("path"), q(file.path)},
                           {QStringLiteral("size"), q(file.size)}});
  }
  return out;
}

QVariantList AgentLeftPanelModel::secrets() const {
  QVariantList out;
  for (const AgentPanelSecret& secret : content_.secrets) {
    out.append(QVariantMap{{QStringLiteral("text"), q(secret.text)}, {QStringLiteral("value"), q(secret.value)}});
  }
  return out;
}

QVariantList AgentLeftPanelModel::keys() const {
  QVariantList out;
  for (const AgentPanelKey& key : content_.keys) {
    out.append(QVariantMap{{QStringLiteral("text"), q(key.text)}, {QStringLiteral("masked"), q(key.masked)}});
  }
  return out;
}

QVariantList AgentLeftPanelModel::domains() const {
  QVariantList out;
  for (const AgentPanelDomain& domain : content_.domains) {
    out.append(QVariantMap{{QStringLiteral("host"), q(domain.host)},
                           {QStringLiteral("word"), q(domain.word)},
                           {QStringLiteral("tone"), QVariant::fromValue(domain.tone)},
                           {QStringLiteral("wordTone"), QVariant::fromValue(domain.wordTone)}});
  }
  return out;
}

}  // namespace corvane
