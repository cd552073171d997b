#include "corvane/app/overview/OverviewViewModel.hpp"

#include "corvane/app/connections/AppSummary.hpp"
#include "corvane/app/overview/DecisionGroups.hpp"
#include "corvane/app/overview/OverviewCards.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const char* controlName(HeroControl control) {
  switch (control) {
    case HeroControl::setUp: return "setUp";
    case HeroControl::approve: return "approve";
    case HeroControl::setupGuide: return "setupGuide";
    case HeroControl::protectionSwitch: return "protectionSwitch";
    case HeroControl::tryAgain: return "tryAgain";
  }
  return "";
}

QVariantList countList(const std::vector<CountRow>& rows) {
  QVariantList list;
  for (const CountRow& row : rows) {
    list.push_back(QVariantMap{{"key", q(row.key)},
                               {"title", q(row.title)},
                               {"count", row.count},
                               {"countText", QString::number(row.count)},
                               {"allowed", row.allowed},
                               {"asked", row.asked},
                               {"denied", row.denied},
                               {"fraction", row.fraction}});
  }
  return list;
}

std::string destination(const RemoteEndpoint& remote) {
  return remote.hostname && !remote.hostname->empty() ? *remote.hostname : remote.address;
}

}  // namespace

OverviewViewModel::OverviewViewModel(OverviewEnvironment* environment, QObject* parent)
    : QObject(parent), environment_(environment), ringMap_(std::make_unique<RingMapModel>(environment)) {
  coalesce_.setSingleShot(true);
  coalesce_.setInterval(0);
  connect(&coalesce_, &QTimer::timeout, this, &OverviewViewModel::flush);
  connect(environment, &OverviewEnvironment::protectionChanged, this, &OverviewViewModel::schedule);
  connect(environment, &OverviewEnvironment::modeChanged, this, &OverviewViewModel::schedule);
  connect(environment, &OverviewEnvironment::verdictsChanged, this, &OverviewViewModel::schedule);
  connect(&environment->connectionLog(), &ConnectionLog::eventsChanged, this, &OverviewViewModel::schedule);
  connect(&environment->prompts(), &PromptCenter::pendingChanged, this, &OverviewViewModel::schedule);
  ThroughputMonitor* monitor = &environment->throughput();
  connect(monitor, &ThroughputMonitor::snapshotChanged, this, &OverviewViewModel::schedule);
  connect(monitor, &ThroughputMonitor::historyChanged, this, &OverviewViewModel::schedule);
  connect(monitor, &ThroughputMonitor::freshChanged, this, &OverviewViewModel::schedule);
  flush();
}

QVariantMap OverviewViewModel::texts() const {
  return {{"setUp", q(hero::setUpTitle)},
          {"approve", q(hero::approveTitle)},
          {"setupGuide", q(hero::guideTitle)},
          {"tryAgain", q(hero::tryAgainTitle)},
          {"protectionAccessible", q(hero::switchCompact)},
          {"waitingTitle", "Waiting for your decision"},
          {"wantsToReach", " wants to reach "},
          {"allow", "Allow"},
          {"block", "Block"},
          {"mapTitle", "Connections now"},
          {"openMap", "Open map"},
          {"topTrafficTitle", "Top traffic"},
          {"topTrafficDetail", "live"},
          {"down", "down"},
          {"up", "up"},
          {"usageTitle", "Data usage"},
          {"usageDetail", "daily, last 30 days"},
          {"topHostsTitle", "Top servers"},
          {"topAppsTitle", "Top apps"},
          {"topListDetail", "by connections"},
          {"connections", "Connections"},
          {"allowed", "Allowed"},
          {"asked", "Asked"},
          {"blocked", "Blocked"},
          {"programs", "Apps"},
          {"hosts", "Servers"},
          {"noConnections", "No connections yet."},
          {"recentApps", "Recent apps"},
          {"nothingYet", "Nothing yet"},
          {"appearSoon", "Apps appear here as soon as they connect."},
          {"unsigned", "Unsigned"},
          {"unsignedHelp", "This app is not signed by a known developer. Be careful."},
          {"decisionFor", "Decision for "}};
}

void OverviewViewModel::schedule() {
  if (!coalesce_.isActive()) coalesce_.start();
}

void OverviewViewModel::flush() {
  coalesce_.stop();
  if (!environment_) return;
  const bool geek = environment_->isGeekMode();
  const bool modeSwitched = geek != geek_;
  geek_ = geek;
  reevaluateHero();
  reevaluateWaiting();
  reevaluateCards();
  // After the cards, so the dashboard that comes up finds its lists made.
  if (modeSwitched) Q_EMIT modeChanged();
}

void OverviewViewModel::reevaluateHero() {
  const OverviewProtection state = environment_->protection();
  const HeroFace face = heroFace(state.kind);
  const auto& events = environment_->connectionLog().events();
  const bool on = environment_->protectionSwitchOn();
  const OverviewEnvironment* environment = environment_;
  QVariantMap hero{
      {"symbol", q(face.symbol)},
      {"title", q(face.title)},
      {"tint", static_cast<int>(face.tint)},
      {"detail", q(protectionDetail(state, events, [&](Date date) { return environment->clockTime(date); }))},
      {"control", controlName(face.control)},
      {"switchOn", on},
      {"switchEnabled", environment_->protectionSwitchEnabled()},
      {"switchLabel", q(on ? hero::switchOn : hero::switchOff)},
  };
  const bool judging = state.judgesTraffic();
  if (hero == hero_ && judging == judging_) return;
  hero_ = std::move(hero);
  judging_ = judging;
  Q_EMIT heroChanged();
}

void OverviewViewModel::reevaluateWaiting() {
  QVariantList waiting;
  for (const PromptRequest& request : environment_->prompts().pending()) {
    waiting.push_back(QVariantMap{{"id", q(request.id.text())},
                                  {"name", q(displayNameFromPath(request.event.app))},
                                  {"destination", q(destination(request.event.remote))}});
  }
  if (waiting == waiting_) return;
  waiting_ = std::move(waiting);
  Q_EMIT waitingChanged();
}

void OverviewViewModel::reevaluateCards() {
  ThroughputMonitor& monitor = environment_->throughput();
  const auto& events = environment_->connectionLog().events();

  std::vector<AppIdentity> identities;
  identities.reserve(events.size());
  for (const FlowEvent& event : events) identities.push_back(event.app);
  const std::vector<AppTraffic> top = monitor.topApps(2 * topLimit);
  trafficRows_ = TrafficRankRow::steadyOrder(TrafficRankRow::rows(top, identities, 2 * topLimit), shownTraffic_,
                                             topLimit, trafficRankMargin);
  shownTraffic_.clear();
  for (const TrafficRankRow& row : trafficRows_) shownTraffic_.push_back(row.id);
  QVariantList traffic;
  for (const BarRow& row : trafficBarRows(trafficRows_)) {
    traffic.push_back(QVariantMap{{"id", q(row.id)},
                                  {"title", q(row.title)},
                                  {"figure", q(row.figure)},
                                  {"downFraction", row.downFraction},
                                  {"upFraction", row.upFraction}});
  }
  const QString trafficEmpty =
      traffic.isEmpty() ? q(monitor.fresh() ? cards::noTraffic : cards::trafficOff) : QString{};

  const auto points = ThroughputMonitor::dailyPoints(environment_->now(), 30, monitor.history().days);
  const DataUsage data = dataUsage(points, monitor.fresh());
  QVariantList columns;
  for (const UsageColumn& column : data.columns) {
    columns.push_back(
        QVariantMap{{"day", q(column.day)}, {"downFraction", column.downFraction}, {"upFraction", column.upFraction}});
  }
  QVariantMap usage{{"totalText", q(data.totalText)},
                    {"summary", q(data.summary)},
                    {"emptyText", q(data.emptyText)},
                    {"columns", columns}};

  // Each dashboard's own lists wait for its mode.
  const std::vector<AppSummary> summaries = AppSummary::build(events);
  QVariantList hosts, apps, groups;
  if (geek_) {
    hosts = countList(countRows(TopCount::topHosts(events, topLimit), {}));
    apps = countList(countRows(topPrograms(summaries, topLimit), summaries));
  } else {
    const OverviewEnvironment* environment = environment_;
    for (const DecisionGroup& group : decisionGroups(
             summaries, [&](const AppIdentity& app) { return environment->appVerdict(app); }, groupLimit,
             environment_->now())) {
      QVariantList rows;
      for (const DecisionRow& row : group.rows) {
        rows.push_back(QVariantMap{{"id", q(row.id)},
                                   {"name", q(row.name)},
                                   {"subtitle", q(row.subtitle)},
                                   {"verdict", static_cast<int>(row.verdict)},
                                   {"unsigned", row.isUnsigned},
                                   {"lastSeen", q(row.lastSeen)}});
      }
      groups.push_back(QVariantMap{
          {"title", q(group.title)}, {"detail", q(group.detail)}, {"showAll", q(group.showAll)}, {"rows", rows}});
    }
  }
  const InstrumentCounts counts = instrumentCounts(events);
  const QVariantMap instruments = {{"connections", QString::number(counts.connections)},
                                   {"allowed", QString::number(counts.allowed)},
                                   {"asked", QString::number(counts.asked)},
                                   {"denied", QString::number(counts.denied)},
                                   {"programs", QString::number(counts.programs)},
                                   {"hosts", QString::number(counts.hosts)}};

  if (traffic == topTraffic_ && trafficEmpty == topTrafficEmpty_ && usage == usage_ && hosts == topHosts_ &&
      apps == topApps_ && instruments == instruments_ && groups == appGroups_) {
    return;
  }
  topTraffic_ = std::move(traffic);
  topTrafficEmpty_ = trafficEmpty;
  usage_ = std::move(usage);
  topHosts_ = std::move(hosts);
  topApps_ = std::move(apps);
  instruments_ = instruments;
  appGroups_ = std::move(groups);
  Q_EMIT cardsChanged();
}

void OverviewViewModel::setProtection(bool on) {
  if (environment_) environment_->setProtection(on);
}

void OverviewViewModel::activateFilter() {
  if (environment_) environment_->activateFilter();
}

void OverviewViewModel::showSetupGuide() {
  if (environment_) environment_->showSetupGuide();
}

void OverviewViewModel::openTrafficRow(const QString& id) {
  if (!environment_) return;
  for (const TrafficRankRow& row : trafficRows_) {
    if (q(row.id) == id && row.identity) {
      environment_->showApp(*row.identity);
      return;
    }
  }
}

void OverviewViewModel::openProgram(const QString& key) {
  if (!environment_) return;
  for (const FlowEvent& event : environment_->connectionLog().events()) {
    if (q(storageKey(event.app)) == key) {
      environment_->showApp(event.app);
      return;
    }
  }
}

void OverviewViewModel::openMap() {
  if (environment_) environment_->openMap();
}

void OverviewViewModel::showAllApps() {
  if (environment_) environment_->showAllApps();
}

void OverviewViewModel::setAppVerdict(const QString& key, int verdict) {
  if (!environment_ || verdict < 0 || verdict > static_cast<int>(Verdict::ask)) return;
  const auto chosen = static_cast<Verdict>(verdict);
  for (const FlowEvent& event : environment_->connectionLog().events()) {
    if (q(storageKey(event.app)) != key) continue;
    environment_->setAppVerdict(chosen == Verdict::ask ? std::nullopt : std::optional<Verdict>(chosen), event.app);
    return;
  }
}

void OverviewViewModel::answer(const QString& promptId, bool allow) {
  if (!environment_) return;
  const std::optional<Uuid> id = Uuid::parse(promptId.toStdString());
  if (!id || !environment_->prompts().isPending(*id)) return;
  environment_->prompts().resolve(*id, PromptDecision{.verdict = allow ? Verdict::allow : Verdict::deny,
                                                      .scope = RuleScope::forever,
                                                      .granularity = RuleGranularity::app});
}

}  // namespace corvane
