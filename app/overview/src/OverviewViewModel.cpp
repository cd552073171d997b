#include "corvane/app/overview/OverviewViewModel.hpp"

#include <QPointF>

#include "corvane/app/connections/AppSummary.hpp"
#include "corvane/app/kit/PulseChart.hpp"
#include "corvane/app/kit/VerdictCharts.hpp"
#include "corvane/app/overview/DecisionGroups.hpp"
#include "corvane/app/overview/GeekCards.hpp"
#include "corvane/app/overview/OverviewCards.hpp"
#include "corvane/app/traffic/GeekPlates.hpp"
#include "corvane/app/traffic/ThroughputText.hpp"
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

std::vector<QVariantMap> countList(const std::vector<CountRow>& rows) {
  std::vector<QVariantMap> list;
  for (const CountRow& row : rows) {
    list.push_back(QVariantMap{{"key", q(row.key)},
                               {"title", q(row.title)},
                               {"iconPath", q(row.iconPath)},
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

QVariantList pointList(const std::vector<ChartPointXY>& points) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(points.size()));
  for (const ChartPointXY& point : points) list.push_back(QPointF(point.x, point.y));
  return list;
}

QVariantList bucketList(const std::vector<SparkBucket>& buckets) {
  QVariantList list;
  for (const SparkBucket& bucket : buckets) {
    list.push_back(QVariantMap{{"allowed", static_cast<qlonglong>(bucket.allowed)},
                               {"denied", static_cast<qlonglong>(bucket.denied)}});
  }
  return list;
}

std::string rate(double bytesPerSecond) { return throughputRateText(bytesPerSecond) + "/s"; }

}  // namespace

OverviewViewModel::OverviewViewModel(OverviewEnvironment* environment, QObject* parent)
    : QObject(parent),
      environment_(environment),
      ringMap_(std::make_unique<RingMapModel>(environment)),
      travel_(std::make_unique<RestrictionControlModel>(&environment->filterSettings(), RestrictionMode::travel)),
      lock_(std::make_unique<RestrictionControlModel>(&environment->filterSettings(), RestrictionMode::lock)) {
  if (const UserDefaultsPtr defaults = environment->defaults()) {
    autoscale_ = defaults->boolValue(geek::autoscaleKey).value_or(true);
    dataLast30_ = defaults->boolValue(geek::dataLast30Key).value_or(false);
  }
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
  connect(monitor, &ThroughputMonitor::sessionChanged, this, &OverviewViewModel::schedule);
  connect(monitor, &ThroughputMonitor::samplesChanged, this, &OverviewViewModel::schedule);
  connect(&environment->rulesState(), &RulesState::rulesChanged, this, &OverviewViewModel::schedule);
  connect(&environment->filterSettings(), &FilterSettingsState::settingsChanged, this, &OverviewViewModel::schedule);
  connect(&environment->organization(), &OrganizationRulesState::organizationRulesChanged, this,
          &OverviewViewModel::schedule);
  if (DeviceViewsEnvironment* deviceViews = environment->deviceViews()) {
    deviceStrip_ = std::make_unique<DeviceStatusStripModel>(deviceViews);
  }
  flush();
}

OverviewViewModel::~OverviewViewModel() {
  if (timeline_ && environment_) environment_->scheduler().cancel(*timeline_);
}

RootModelLink* OverviewViewModel::bannerLink() const { return environment_ ? environment_->bannerLink() : nullptr; }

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
          {"topTrafficTitle", "Top apps by traffic"},
          {"topTrafficDetail", "live"},
          {"down", "down"},
          {"up", "up"},
          {"usageTitle", "Data usage"},
          {"usageDetail", "daily, last 30 days"},
          {"usageAccessible", "Daily data usage, last 30 days"},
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
          {"deniedSuffix", " denied"},
          {"recentApps", "Recent apps"},
          {"nothingYet", "Nothing yet"},
          {"appearSoon", "Apps appear here as soon as they connect."},
          {"unsigned", "Unsigned"},
          {"unsignedHelp", "This app is not signed by a known developer. Be careful."},
          {"decisionFor", "Decision for "},
          {"activityHelp", "Connections over the last hour. Red is blocked."},
          {"pulseTitle", "Pulse"},
          {"pulseDetail", "verdicts per minute, last hour"},
          {"throughputTitle", "Throughput"},
          {"live", "live"},
          {"downWord", "Down"},
          {"upWord", "Up"},
          {"autoscale", "Autoscale"},
          {"autoscaleDetail", "off holds the chart at a fixed scale"},
          {"autoscaleHelp", "Fit the chart scale to the current peak. Off holds a fixed 1 MB/s scale."},
          {"throughputAccessible", "Throughput"},
          {"denialsTitle", "Recent denials"},
          {"nothingDenied", q(geek::nothingDenied)},
          {"showAllDenied", q(geek::showAllDenied)},
          {"dataPerAppTitle", "Data per app"},
          {"range", "Range"},
          {"sinceLaunch", "Since launch"},
          {"last30Days", "Last 30 days"},
          {"noData", "No data yet"},
          {"protectionCompact", q(hero::switchCompact)}};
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
  reevaluateThroughput();
  reconsiderTimeline();
  // After the cards, so the dashboard that comes up finds its lists made.
  if (modeSwitched) Q_EMIT modeChanged();
}

void OverviewViewModel::reevaluateHero() {
  const ProtectionStatus state = environment_->protection();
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
      {"showsSetUp", heroButtons(face.control).setUp},
      {"showsApprove", heroButtons(face.control).approve},
      {"showsTryAgain", heroButtons(face.control).tryAgain},
      {"showsGuide", heroButtons(face.control).guide},
      {"showsSwitch", heroButtons(face.control).protectionSwitch},
      {"switchOn", on},
      {"switchEnabled", environment_->protectionSwitchEnabled()},
      {"switchLabel", q(on ? hero::switchOn : hero::switchOff)},
  };
  const bool judging = state.judgesTraffic();
  const bool restricted = environment_->filterSettings().isNetworkRestricted();
  if (hero == hero_ && judging == judging_ && restricted == restricted_) return;
  hero_ = std::move(hero);
  judging_ = judging;
  restricted_ = restricted;
  Q_EMIT heroChanged();
}

void OverviewViewModel::reevaluateWaiting() {
  std::vector<QVariantMap> waiting;
  for (const PromptRequest& request : environment_->prompts().pending()) {
    waiting.push_back(QVariantMap{{"key", q(request.id.text())},
                                  {"id", q(request.id.text())},
                                  {"name", q(displayNameFromPath(request.event.app, environment_->programEntries()))},
                                  {"iconPath", q(request.event.app.path)},
                                  {"destination", q(destination(request.event.remote))}});
  }
  const int before = waiting_.count();
  waiting_.setRows(std::move(waiting));
  if (waiting_.count() != before) Q_EMIT waitingChanged();
}

void OverviewViewModel::reevaluateCards() {
  ThroughputMonitor& monitor = environment_->throughput();
  const auto& events = environment_->connectionLog().events();

  std::vector<AppIdentity> identities;
  identities.reserve(events.size());
  for (const FlowEvent& event : events) identities.push_back(event.app);
  const std::vector<AppTraffic> top = monitor.topApps(2 * topLimit);
  trafficRows_ =
      TrafficRankRow::steadyOrder(TrafficRankRow::rows(top, identities, 2 * topLimit, environment_->programEntries()),
                                  shownTraffic_, topLimit, trafficRankMargin);
  shownTraffic_.clear();
  for (const TrafficRankRow& row : trafficRows_) shownTraffic_.push_back(row.id);
  std::vector<QVariantMap> traffic;
  for (const BarRow& row : trafficBarRows(trafficRows_, environment_->programEntries())) {
    traffic.push_back(QVariantMap{{"key", q(row.id)},
                                  {"id", q(row.id)},
                                  {"title", q(row.title)},
                                  {"iconPath", q(row.iconPath)},
                                  {"figure", q(row.figure)},
                                  {"downFraction", row.downFraction},
                                  {"upFraction", row.upFraction}});
  }
  const QString trafficEmpty = traffic.empty() ? q(monitor.fresh() ? cards::noTraffic : cards::trafficOff) : QString{};

  const auto points = ThroughputMonitor::dailyPoints(environment_->now(), 30, monitor.history().days);
  const DataUsage data = dataUsage(points, monitor.fresh());
  QVariantList columns;
  for (const UsageColumn& column : data.columns) {
    columns.push_back(
        QVariantMap{{"day", q(column.day)}, {"downFraction", column.downFraction}, {"upFraction", column.upFraction}});
  }
  QVariantList ticks, dayLabels;
  for (const UsageTick& tick : data.ticks)
    ticks.push_back(QVariantMap{{"fraction", tick.fraction}, {"label", q(tick.label)}});
  for (const UsageDayLabel& day : data.dayLabels) {
    dayLabels.push_back(QVariantMap{{"column", static_cast<int>(day.column)}, {"label", q(day.label)}});
  }
  QVariantMap usage{{"ticks", ticks},
                    {"dayLabels", dayLabels},
                    {"totalText", q(data.totalText)},
                    {"summary", q(data.summary)},
                    {"emptyText", q(data.emptyText)},
                    {"columns", columns}};

  // Each dashboard's own lists wait for its mode.
  const std::vector<AppSummary> summaries = AppSummary::build(events);
  std::vector<QVariantMap> hosts, apps;
  QVariantList groups, cells;
  std::vector<QVariantMap> denials;
  // Whole shapes in either mode, so a dashboard coming up never reads a missing list.
  QVariantMap pulse{{"samples", QVariantList{}}, {"legend", QVariantList{}}};
  QVariantMap perApp{{"last30", dataLast30_}, {"emptyText", QString()}, {"rows", QVariantList{}}};
  const Date now = environment_->now();
  for (const InstrumentCellText& cell : instrumentCells({.events = events,
                                        .capacity = environment_->connectionLog().capacity(),
                                        .waiting = environment_->prompts().pending().size(),
                                        .rules = environment_->rulesState().rules(),
                                        .settings = environment_->filterSettings().settings(),
                                        .now = now})) {
    cells.push_back(QVariantMap{{"title", q(cell.title)},
                                {"value", q(cell.value)},
                                {"detail", q(cell.detail)},
                                {"tint", static_cast<int>(cell.tint)},
                                {"share", cell.share}});
  }
  if (geek_) {
    hosts = countList(countRows(TopCount::topHosts(events, topLimit), {}, environment_->programEntries()));
    apps = countList(countRows(topPrograms(summaries, topLimit), summaries, environment_->programEntries()));
    QVariantList samples;
    for (const PulseSample& sample : PulseSample::series(events, now, 60)) {
      samples.push_back(QVariantMap{{"start", sample.start.unixTime()},
                                    {"verdict", static_cast<int>(sample.verdict)},
                                    {"count", static_cast<qlonglong>(sample.count)}});
    }
    const PulseLegend legend = pulseLegend(events, now);
    QVariantList legendItems;
    for (const auto& [verdict, count, word] :
         {std::tuple{Verdict::allow, legend.allowed, "allowed"}, std::tuple{Verdict::ask, legend.asked, "asked"},
          std::tuple{Verdict::deny, legend.denied, "denied"}}) {
      legendItems.push_back(QVariantMap{{"verdict", static_cast<int>(verdict)},
                                        {"count", q(groupedCount(count))},
                                        {"accessible", QString::number(count) + " " + word}});
    }
    pulse = {{"samples", samples}, {"legend", legendItems}};

    const TieredRuleEngine engine = environment_->makeRuleEngine();
    for (const FlowEvent& event : recentDenied(events, geek::denialLimit)) {
      const DenialRow row =
          denialRow(event, engine, environment_->clockTimeWithSeconds(event.date), environment_->programEntries());
      denials.push_back(QVariantMap{{"key", q(row.id)},
                                    {"id", q(row.id)},
                                    {"time", q(row.time)},
                                    {"iconPath", q(row.iconPath)},
                                    {"name", q(row.name)},
                                    {"host", q(row.host)},
                                    {"port", q(row.port)},
                                    {"rule", q(row.rule)},
                                    {"accessible", q(row.accessible)}});
    }

    const std::vector<AppDataTotal> totals =
        dataLast30_ ? monitor.history().appTotals(now, 30) : monitor.sessionTotals();
    const DataPerApp data = corvane::dataPerApp(totals, monitor.fresh(), environment_->programEntries());
    QVariantList dataRows;
    for (const DataPerAppRow& row : data.rows) {
      dataRows.push_back(QVariantMap{{"id", q(row.id)},
                                     {"name", q(row.name)},
                                     {"total", q(row.total)},
                                     {"downFraction", row.downFraction},
                                     {"upFraction", row.upFraction},
                                     {"accessible", q(row.accessible)}});
    }
    perApp = {{"last30", dataLast30_}, {"emptyText", q(data.emptyText)}, {"rows", dataRows}};
  } else {
    const OverviewEnvironment* environment = environment_;
    for (const DecisionGroup& group : decisionGroups(
             summaries, [&](const AppIdentity& app) { return environment->appVerdict(app); }, groupLimit,
             environment_->now(), environment_->programEntries())) {
      QVariantList rows;
      for (const DecisionRow& row : group.rows) {
        rows.push_back(QVariantMap{{"id", q(row.id)},
                                   {"name", q(row.name)},
                                   {"iconPath", q(row.iconPath)},
                                   {"subtitle", q(row.subtitle)},
                                   {"verdict", static_cast<int>(row.verdict)},
                                   {"unsigned", row.isUnsigned},
                                   {"lastSeen", q(row.lastSeen)},
                                   {"activity", bucketList(row.activity)}});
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

  // The lists of rows tell their own changes.
  topTraffic_.setRows(std::move(traffic));
  denials_.setRows(std::move(denials));
  topHosts_.setRows(std::move(hosts));
  topApps_.setRows(std::move(apps));
  applyDecisionGroups(groups);
  if (trafficEmpty == topTrafficEmpty_ && usage == usage_ && instruments == instruments_ && groups == appGroups_ &&
      cells == cells_ && pulse == pulse_ && perApp == dataPerApp_) {
    return;
  }
  cells_ = std::move(cells);
  pulse_ = std::move(pulse);
  dataPerApp_ = std::move(perApp);
  topTrafficEmpty_ = trafficEmpty;
  usage_ = std::move(usage);
  instruments_ = instruments;
  appGroups_ = std::move(groups);
  Q_EMIT cardsChanged();
}

void OverviewViewModel::applyDecisionGroups(const QVariantList& groups) {
  std::vector<QVariantMap> shown;
  shown.reserve(static_cast<std::size_t>(groups.size()));
  for (const QVariant& value : groups) {
    QVariantMap group = value.toMap();
    const QString title = group.value("title").toString();
    KeyedMapRows*& rows = decisionRows_[title];
    if (!rows) {
      rows =
          new KeyedMapRows({"id", "name", "iconPath", "subtitle", "verdict", "unsigned", "lastSeen", "activity"}, this);
    }
    std::vector<QVariantMap> rowMaps;
    for (const QVariant& row : group.value("rows").toList()) {
      QVariantMap map = row.toMap();
      map.insert("key", map.value("id"));
      rowMaps.push_back(std::move(map));
    }
    rows->setRows(std::move(rowMaps));
    group.insert("key", title);
    group.insert("rows", QVariant::fromValue(static_cast<QObject*>(rows)));
    shown.push_back(std::move(group));
  }
  decisionGroups_.setRows(std::move(shown));
}

void OverviewViewModel::reevaluateThroughput() {
  const ThroughputMonitor& monitor = environment_->throughput();
  const TrafficSnapshot& snapshot = monitor.snapshot();
  const bool fresh = monitor.fresh();
  const double down = fresh ? snapshot.downBytesPerSecond : 0;
  const double up = fresh ? snapshot.upBytesPerSecond : 0;
  QVariantMap card{{"fresh", fresh},
                   {"down", q(rate(down))},
                   {"up", q(rate(up))},
                   {"downLabel", q("Down " + rate(down))},
                   {"upLabel", q("Up " + rate(up))},
                   {"hint", fresh ? QString() : q(geek::noLiveThroughput)},
                   {"autoscale", autoscale_},
                   {"value", q("Down " + rate(down) + ", up " + rate(up))}};
  if (geek_ && fresh && plotWidth_ > 0 && plotHeight_ > 0) {
    const double top = throughputCardTop(autoscale_, monitor.rawPeak());
    const ThroughputChartGeometry chart = throughputChart(monitor.chartPoints(), top, plotWidth_, plotHeight_);
    card["downLine"] = pointList(chart.downLine);
    card["upLine"] = pointList(chart.upLine);
    card["downArea"] = pointList(chart.downArea);
    QVariantList ticks;
    for (const ThroughputChartGeometry::Tick& tick : chart.ticks) {
      ticks.push_back(QVariantMap{{"y", tick.y}, {"label", q(tick.label)}});
    }
    card["ticks"] = ticks;
  } else {
    card["downLine"] = QVariantList{};
    card["upLine"] = QVariantList{};
    card["downArea"] = QVariantList{};
    card["ticks"] = QVariantList{};
  }
  if (card == throughput_) return;
  throughput_ = std::move(card);
  Q_EMIT throughputChanged();
}

void OverviewViewModel::reconsiderTimeline() {
  // The geek pulse ages its hour every 15 s; the simple app rows their sparklines every 10 s.
  const bool wanted = shown_ && environment_;
  if (timeline_ && (!wanted || timelineGeek_ != geek_)) {
    environment_->scheduler().cancel(*timeline_);
    timeline_.reset();
  }
  if (!wanted || timeline_) return;
  timelineGeek_ = geek_;
  QPointer<OverviewViewModel> self(this);
  timeline_ =
      environment_->scheduler().scheduleRepeating(geek_ ? std::chrono::seconds(15) : std::chrono::seconds(10), [self] {
        if (self) self->schedule();
      });
}

void OverviewViewModel::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  if (environment_) {
    reconsiderTimeline();
    // What aged while hidden shows at once.
    if (shown) schedule();
  }
}

void OverviewViewModel::showDeniedConnections() {
  if (environment_) environment_->showDeniedConnections();
}

void OverviewViewModel::setAutoscale(bool on) {
  if (on == autoscale_ || !environment_) return;
  autoscale_ = on;
  if (const UserDefaultsPtr defaults = environment_->defaults()) (void)defaults->setBool(geek::autoscaleKey, on);
  reevaluateThroughput();
}

void OverviewViewModel::setDataLast30(bool on) {
  if (on == dataLast30_ || !environment_) return;
  dataLast30_ = on;
  if (const UserDefaultsPtr defaults = environment_->defaults()) (void)defaults->setBool(geek::dataLast30Key, on);
  reevaluateCards();
}

void OverviewViewModel::setThroughputPlot(double width, double height) {
  if (width == plotWidth_ && height == plotHeight_) return;
  plotWidth_ = width;
  plotHeight_ = height;
  if (environment_) reevaluateThroughput();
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
