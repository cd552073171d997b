#include "corvane/app/agentviews/AgentSessionModels.hpp"

#include <QVariantMap>

namespace corvane {

namespace {

QString q(const std::string& value) { return QString::fromStdString(value); }

QString toneName(AgentTagTone tone) {
  switch (tone) {
    case AgentTagTone::tools: return QStringLiteral("tools");
    case AgentTagTone::stop: return QStringLiteral("stop");
    case AgentTagTone::error: return QStringLiteral("error");
    case AgentTagTone::running: return QStringLiteral("running");
    case AgentTagTone::none: break;
  }
  return QStringLiteral("none");
}

QString toneName(AgentDomainTone tone) {
  switch (tone) {
    case AgentDomainTone::allowed: return QStringLiteral("allowed");
    case AgentDomainTone::blocked: return QStringLiteral("blocked");
    case AgentDomainTone::ask: return QStringLiteral("ask");
    case AgentDomainTone::seen: break;
  }
  return QStringLiteral("seen");
}

}  // namespace

void AgentSessionListModel::setRows(std::vector<AgentSessionRow> rows) {
  if (rows == held_) return;
  held_ = std::move(rows);
  rows_.clear();
  for (const AgentSessionRow& row : held_) {
    rows_.append(QVariantMap{{QStringLiteral("id"), q(row.id)},
                             {QStringLiteral("title"), q(row.title)},
                             {QStringLiteral("span"), q(row.span)},
                             {QStringLiteral("calls"), q(row.calls)},
                             {QStringLiteral("cost"), q(row.cost)},
                             {QStringLiteral("secrets"), row.secrets},
                             {QStringLiteral("selected"), row.selected}});
  }
  Q_EMIT rowsChanged();
}

void AgentSessionMainModel::show(const AgentSession& session, const agents::AgentPrices& prices, bool secretsOnly,
                                 const QTimeZone& zone) {
  AgentSessionMainContent content = sessionMainContent(session, prices, secretsOnly, zone);
  if (content.title == content_.title && content.subtitle == content_.subtitle && content.tiles == content_.tiles &&
      content.rows == content_.rows && content.hasSecrets == content_.hasSecrets &&
      content.pricesLine == content_.pricesLine && content.emptyRows == content_.emptyRows &&
      secretsOnly == secretsOnly_ && !content_.title.empty()) {
    return;
  }
  content_ = std::move(content);
  secretsOnly_ = secretsOnly;
  tiles_.clear();
  for (const AgentTile& tile : content_.tiles) {
    tiles_.append(QVariantMap{{QStringLiteral("title"), q(tile.title)},
                              {QStringLiteral("value"), q(tile.value)},
                              {QStringLiteral("note"), q(tile.note)}});
  }
  rows_.clear();
  for (const AgentCallRow& row : content_.rows) {
    rows_.append(QVariantMap{{QStringLiteral("id"), q(row.id)},
                             {QStringLiteral("time"), q(row.time)},
                             {QStringLiteral("model"), q(row.model)},
                             {QStringLiteral("tokens"), q(row.tokens)},
                             {QStringLiteral("cost"), q(row.cost)},
                             {QStringLiteral("costTip"), q(row.costTip)},
                             {QStringLiteral("status"), q(row.status)},
                             {QStringLiteral("tag"), q(row.tag)},
                             {QStringLiteral("tone"), toneName(row.tone)},
                             {QStringLiteral("headline"), q(row.headline)},
                             {QStringLiteral("secret"), row.secret}});
  }
  Q_EMIT contentChanged();
}

QVariantList AgentSessionMainModel::columns() const {
  const auto column = [](const char* title, int width) {
    return QVariantMap{{QStringLiteral("title"), QString::fromUtf8(title)}, {QStringLiteral("width"), width}};
  };
  return {column("Time", 38),   column("Model", 128),  column("In / out", 76), column("Cost", 64),
          column("Status", 38), column("Outcome", 88), column("Call", 0)};
}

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
                           {QStringLiteral("tone"), toneName(domain.tone)}});
  }
  return out;
}

}  // namespace corvane
