#include "corvane/app/inspector/window/InspectorAgentsTabModel.hpp"

#include <QDir>

namespace corvane {

InspectorAgentsTabModel::InspectorAgentsTabModel(QObject* parent)
    : QObject(parent),
      prices_{agents::AgentPriceList::builtIn(), agents::AgentPriceSource::bundled},
      home_(QDir::homePath().toStdString()),
      list_(std::make_unique<AgentSessionListModel>()),
      main_(std::make_unique<AgentSessionMainModel>()),
      panel_(std::make_unique<AgentLeftPanelModel>()) {
  connect(list_.get(), &AgentSessionListModel::picked, this, &InspectorAgentsTabModel::select);
  connect(list_.get(), &AgentSessionListModel::limitRequested, this, &InspectorAgentsTabModel::monthlyLimitRequested);
  connect(main_.get(), &AgentSessionMainModel::secretsOnlyRequested, this, &InspectorAgentsTabModel::setSecretsOnly);
  connect(panel_.get(), &AgentLeftPanelModel::secretsOnlyRequested, this, &InspectorAgentsTabModel::setSecretsOnly);
  pending_.setSingleShot(true);
  pending_.setInterval(0);
  connect(&pending_, &QTimer::timeout, this, &InspectorAgentsTabModel::flush);
}

QString InspectorAgentsTabModel::emptyDescription() const {
  return QStringLiteral(
      "Calls to the Anthropic and OpenAI APIs from the watched apps show here, with tokens, cost and the files and "
      "secrets they sent. Watch Claude Code, Cursor or Codex in Set Up and turn on Decrypt HTTPS.");
}

void InspectorAgentsTabModel::setCalls(std::vector<AgentCall> calls) {
  // Calls handed in whole supersede a change still waiting to be read.
  pending_.stop();
  waiting_ = false;
  regroup(std::move(calls));
}

void InspectorAgentsTabModel::callsArrived() {
  waiting_ = true;
  if (!pending_.isActive()) pending_.start();
}

void InspectorAgentsTabModel::flush() {
  if (!waiting_) return;
  if (source_) {
    setCalls(source_());
  } else {
    pending_.stop();
    waiting_ = false;
  }
}

void InspectorAgentsTabModel::setPrices(agents::AgentPrices prices) {
  if (prices == prices_) return;
  prices_ = std::move(prices);
  regroup();
}

void InspectorAgentsTabModel::setTraffic(Traffic traffic) {
  traffic_ = std::move(traffic);
  show();
}

void InspectorAgentsTabModel::setTimeZone(const QTimeZone& zone) {
  zone_ = zone;
  show();
}

void InspectorAgentsTabModel::setHome(std::string home) {
  home_ = std::move(home);
  show();
}

void InspectorAgentsTabModel::setClock(std::function<Date()> clock) {
  clock_ = std::move(clock);
  show();
}

void InspectorAgentsTabModel::setMonth(double monthCost, double monthlyLimit) {
  if (monthCost == monthCost_ && monthlyLimit == monthlyLimit_) return;
  monthCost_ = monthCost;
  monthlyLimit_ = monthlyLimit;
  showList();
}

const AgentSession* InspectorAgentsTabModel::chosen() const {
  if (sessions_.empty()) return nullptr;
  if (selectedID_) {
    for (const AgentSession& session : sessions_) {
      if (session.id == *selectedID_) return &session;
    }
  }
  return &sessions_.front();
}

void InspectorAgentsTabModel::regroup() { regroup(AgentSession::takeCalls(sessions_)); }

void InspectorAgentsTabModel::regroup(std::vector<AgentCall> calls) {
  const bool had = hasCalls();
  // The sessions hold the calls: they move in, and out again to be cut anew.
  sessions_ = AgentSession::sessions(std::move(calls), prices_, idleGap);
  if (had != hasCalls()) Q_EMIT callsChanged();
  show();
}

void InspectorAgentsTabModel::showList() {
  const AgentSession* session = chosen();
  list_->setContent(sessionListContent(sessions_, session ? session->id : std::string(), monthCost_, monthlyLimit_,
                                       clock_ ? clock_() : Date::now(), zone_, QLocale()),
                    monthlyLimit_);
}

void InspectorAgentsTabModel::show() {
  showList();
  const AgentSession* session = chosen();
  if (!session) return;
  main_->show(*session, prices_, secretsOnly_, {clock_ ? clock_() : Date::now(), zone_, QLocale(), home_});
  refreshTraffic();
}

void InspectorAgentsTabModel::refreshTraffic() {
  const AgentSession* session = chosen();
  if (!session) return;
  panel_->show(*session, traffic_.events ? traffic_.events() : std::vector<FlowEvent>{},
               traffic_.rows ? traffic_.rows() : std::vector<InspectorSession>{}, secretsOnly_, zone_, home_);
}

void InspectorAgentsTabModel::select(const QString& sessionID) {
  const std::string id = sessionID.toStdString();
  const bool changed = selectedID_ != id;
  selectedID_ = id;
  if (secretsOnly_) {
    secretsOnly_ = false;
    Q_EMIT secretsOnlyChanged();
  }
  if (changed) Q_EMIT selectionChanged();
  show();
}

void InspectorAgentsTabModel::setSecretsOnly(bool on) {
  if (on == secretsOnly_) return;
  secretsOnly_ = on;
  Q_EMIT secretsOnlyChanged();
  show();
}

}  // namespace corvane
