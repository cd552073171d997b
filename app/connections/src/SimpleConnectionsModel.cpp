#include "corvane/app/connections/SimpleConnectionsModel.hpp"

#include <QLocale>
#include <QVariantMap>

#include "corvane/app/connections/ConnectionRowModel.hpp"
#include "corvane/app/connections/ConnectionTexts.hpp"
#include "corvane/app/connections/RulesFromConnections.hpp"
#include "corvane/shared/rules/PromptRule.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

QString qs(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
  return qs(haystack).contains(qs(needle), Qt::CaseInsensitive);
}

std::string_view observedWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return "Allowed";
    case Verdict::deny: return "Blocked";
    case Verdict::ask: return "Asked";
  }
  return "Allowed";
}

}  // namespace

std::vector<AppSummary> matchingApps(const std::vector<AppSummary>& apps, std::string_view query,
                                     const DesktopEntryIndex* entries) {
  if (query.empty()) return apps;
  std::vector<AppSummary> kept;
  for (const AppSummary& app : apps) {
    const bool byName = containsIgnoringCase(displayNameFromPath(app.identity, entries), query);
    const bool byHost =
        std::ranges::any_of(app.hosts, [&](const HostSummary& h) { return containsIgnoringCase(h.host, query); });
    if (byName || byHost) kept.push_back(app);
  }
  return kept;
}

std::vector<HostSummary> shownHosts(const AppSummary& app, std::string_view query, const DesktopEntryIndex* entries) {
  if (query.empty() || containsIgnoringCase(displayNameFromPath(app.identity, entries), query)) return app.hosts;
  std::vector<HostSummary> kept;
  for (const HostSummary& host : app.hosts) {
    if (containsIgnoringCase(host.host, query)) kept.push_back(host);
  }
  return kept;
}

SimpleConnectionsModel::SimpleConnectionsModel(ConnectionsEnvironment& environment, QObject* parent)
    : KeyedRowList(parent), environment_(&environment) {
  coalesce_.setSingleShot(true);
  coalesce_.setInterval(0);
  connect(&coalesce_, &QTimer::timeout, this, &SimpleConnectionsModel::recompute);
  connect(&environment.connectionLog(), &ConnectionLog::eventsChanged, this, &SimpleConnectionsModel::schedule);
  connect(&environment, &ConnectionsEnvironment::rulesChanged, this, &SimpleConnectionsModel::schedule);
  connect(&environment, &ConnectionsEnvironment::connectionsSearchChanged, this, [this] {
    Q_EMIT searchChanged();
    schedule();
  });
  connect(&environment, &ConnectionsEnvironment::pendingConnectionsVerdictChanged, this,
          &SimpleConnectionsModel::applyPendingVerdict);
  connect(&environment, &ConnectionsEnvironment::modeChanged, this, &SimpleConnectionsModel::styleChanged);
  applyPendingVerdict();
  recompute();
}

void SimpleConnectionsModel::schedule() {
  if (!coalesce_.isActive()) coalesce_.start();
}

void SimpleConnectionsModel::flush() {
  coalesce_.stop();
  recompute();
}

void SimpleConnectionsModel::recompute() {
  if (!environment_) return;
  const std::string query = environment_->connectionsSearch();
  all_ = AppSummary::build(environment_->connectionLog().events());
  const std::vector<AppSummary> searched = matchingApps(all_, query, environment_->programEntries());
  searchedPairs_.clear();
  std::vector<SimpleAppRow> listed;
  for (const AppSummary& app : searched) {
    const std::int64_t denied = app.count(Verdict::deny), asked = app.count(Verdict::ask);
    searchedPairs_.emplace_back(denied, asked);
    if (qualifies(filter_, denied, asked))
      listed.push_back({app, shownHosts(app, query, environment_->programEntries())});
  }
  replaceRows(std::move(listed));
  Q_EMIT listChanged();
}

QVariant SimpleConnectionsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const SimpleAppRow& item = rows()[static_cast<std::size_t>(index.row())];
  const AppSummary& app = item.app;
  const std::string name = displayNameFromPath(app.identity, environment_ ? environment_->programEntries() : nullptr);
  const auto connections = static_cast<std::int64_t>(app.events.size());
  const auto serverCount = static_cast<std::int64_t>(app.hosts.size());
  const std::int64_t blocked = app.count(Verdict::deny);
  const Date now = environment_ ? environment_->now() : Date{};
  switch (role) {
    case AppIdRole: return qs(app.id);
    case NameRole: return qs(name);
    case PathRole: return qs(app.identity.path);
    case SubtitleRole: return qs(connectionsAndServersText(connections, serverCount));
    case BlockedRole: return blocked > 0 ? QString::number(blocked) + " blocked" : QString();
    case AgeRole: return qs(relativeAgeText(app.lastSeen, now));
    case ExpandedRole: return expanded_.contains(app.id);
    case AccessibleNameRole: {
      QString label =
          qs(name) + ", " + QString::number(connections) + " connections, " + QString::number(serverCount) + " servers";
      if (blocked > 0) label += ", " + QString::number(blocked) + " blocked";
      return label;
    }
    case ServersRole: return this->servers(item);
    case MoreServersRole: {
      const auto hidden = static_cast<std::int64_t>(item.hosts.size()) - hostLimit;
      return hidden > 0 ? QString::number(hidden) + " more servers in Apps" : QString();
    }
    case WholeAppVerdictRole: {
      const auto verdict = environment_ ? environment_->appVerdict(app.identity) : std::nullopt;
      return static_cast<int>(verdict.value_or(Verdict::ask));
    }
    case WholeAppLabelRole: return "Whole app decision for " + qs(name);
    case SparkRole: {
      // The last hour in 30 columns, each { allowed, denied }.
      QVariantList columns;
      std::array<int, 30> allowed{}, denied{};
      for (const FlowEvent& event : app.events) {
        const double age = now.sinceReference - event.date.sinceReference;
        if (age < 0 || age >= 3600) continue;
        const auto column = 29 - static_cast<int>(age / 120.0);
        ++(event.verdict == Verdict::deny ? denied : allowed)[static_cast<std::size_t>(column)];
      }
      for (std::size_t i = 0; i < allowed.size(); ++i) {
        columns.append(QVariantMap{{"allowed", allowed[i]}, {"denied", denied[i]}});
      }
      return columns;
    }
    default: return {};
  }
}

QVariantList SimpleConnectionsModel::servers(const SimpleAppRow& item) const {
  QVariantList list;
  const std::vector<Rule> rules = environment_ ? environment_->rules() : std::vector<Rule>{};
  const AppMatcher matcher = programMatcher(item.app.identity);
  const std::string name =
      displayNameFromPath(item.app.identity, environment_ ? environment_->programEntries() : nullptr);
  const Date now = environment_ ? environment_->now() : Date{};
  int shown = 0;
  for (const HostSummary& host : item.hosts) {
    if (shown++ >= hostLimit) break;
    const Verdict observed = host.dominantVerdict();
    const Verdict effective = ruleCoverage(rules, matcher, host.host).value_or(observed);
    const bool offersAllow = effective == Verdict::deny;
    const QString action = offersAllow ? "Allow" : "Block";
    list.append(QVariantMap{{"host", qs(host.host)},
                            {"verdict", static_cast<int>(observed)},
                            {"verdictWord", qs(observedWord(observed))},
                            {"count", qs(groupedNumber(host.count))},
                            {"age", qs(relativeAgeText(host.lastSeen, now))},
                            {"actionTitle", action},
                            {"actionHelp", action + " " + qs(name) + " to " + qs(host.host) + " from now on"},
                            {"actionAccessibleName", action + " " + qs(host.host)}});
  }
  return list;
}

QHash<int, QByteArray> SimpleConnectionsModel::roleNames() const {
  return {{AppIdRole, "appId"},
          {NameRole, "name"},
          {PathRole, "path"},
          {SubtitleRole, "subtitle"},
          {BlockedRole, "blockedText"},
          {AgeRole, "age"},
          {ExpandedRole, "expanded"},
          {AccessibleNameRole, "accessibleName"},
          {ServersRole, "servers"},
          {MoreServersRole, "moreServers"},
          {WholeAppVerdictRole, "wholeAppVerdict"},
          {WholeAppLabelRole, "wholeAppLabel"},
          {SparkRole, "spark"}};
}

QVariantList SimpleConnectionsModel::filterOptions() const {
  QVariantList options;
  for (ConnectionsAppFilter option : allConnectionsAppFilters) {
    options.append(
        QVariantMap{{"value", static_cast<int>(option)},
                    {"title", qs(title(option)) + "  " + QString::number(corvane::count(option, searchedPairs_))}});
  }
  return options;
}

void SimpleConnectionsModel::setFilter(int value) {
  if (value < 0 || value > 2 || value == filter()) return;
  filter_ = static_cast<ConnectionsAppFilter>(value);
  recompute();
}

QString SimpleConnectionsModel::search() const {
  return environment_ ? QString::fromStdString(environment_->connectionsSearch()) : QString();
}

void SimpleConnectionsModel::setSearch(const QString& text) {
  if (environment_) environment_->setConnectionsSearch(text.toStdString());
}

QString SimpleConnectionsModel::caption() const {
  return QString::number(rowCount()) + (rowCount() == 1 ? " app" : " apps") + ", newest activity first";
}

int SimpleConnectionsModel::emptyKind() const {
  if (all_.empty()) return noConnections;
  if (rowCount() > 0) return notEmpty;
  return search().isEmpty() ? noAppsMatch : noSearchResults;
}

QString SimpleConnectionsModel::emptyTitle() const {
  switch (emptyKind()) {
    case noConnections: return "No connections yet";
    case noSearchResults: return "No results for \u201C" + search() + "\u201D";
    case noAppsMatch: return "No apps match";
    default: return {};
  }
}

QString SimpleConnectionsModel::emptySymbol() const {
  switch (emptyKind()) {
    case noAppsMatch: return "line.3.horizontal.decrease";
    case noSearchResults: return "magnifyingglass";
    default: return "point.3.connected.trianglepath.dotted";
  }
}

QString SimpleConnectionsModel::emptyDescription() const {
  switch (emptyKind()) {
    case noConnections: return "Connections appear here as apps reach the internet.";
    case noSearchResults: return "Check the spelling or try a new search.";
    case noAppsMatch:
      return QString("No app has ") +
             (filter_ == ConnectionsAppFilter::asked ? "asked connections" : "blocked connections") + " right now.";
    default: return {};
  }
}

bool SimpleConnectionsModel::glow() const { return environment_ && environment_->isGlowStyle(); }

const SimpleAppRow* SimpleConnectionsModel::row(const QString& appId) const {
  const std::string id = appId.toStdString();
  for (const SimpleAppRow& item : rows()) {
    if (item.app.id == id) return &item;
  }
  return nullptr;
}

std::vector<FlowEvent> SimpleConnectionsModel::exportEvents() const {
  std::vector<FlowEvent> events;
  for (const SimpleAppRow& item : rows()) {
    for (const FlowEvent& event : item.app.events) {
      const std::string host = hostText(event);
      if (std::ranges::any_of(item.hosts, [&](const HostSummary& h) { return h.host == host; }))
        events.push_back(event);
    }
  }
  return events;
}

void SimpleConnectionsModel::setExpanded(const QString& appId, bool expanded) {
  const std::string id = appId.toStdString();
  if (expanded == expanded_.contains(id)) return;
  if (expanded) {
    expanded_.insert(id);
  } else {
    expanded_.erase(id);
  }
  for (int i = 0; i < rowCount(); ++i) {
    if (rows()[static_cast<std::size_t>(i)].app.id == id) Q_EMIT dataChanged(index(i), index(i), {ExpandedRole});
  }
}

void SimpleConnectionsModel::decideServer(const QString& appId, const QString& host) {
  const SimpleAppRow* item = row(appId);
  if (!item || !environment_) return;
  const std::string hostText = host.toStdString();
  const auto found = std::ranges::find_if(item->app.hosts, [&](const HostSummary& h) { return h.host == hostText; });
  if (found == item->app.hosts.end()) return;
  const AppMatcher matcher = programMatcher(item->app.identity);
  const std::vector<Rule> rules = environment_->rules();
  const Verdict effective = ruleCoverage(rules, matcher, hostText).value_or(found->dominantVerdict());
  const Verdict action = effective == Verdict::deny ? Verdict::allow : Verdict::deny;
  environment_->setRules(makeRule(action, rules, matcher, hostText, environment_->now()));
}

void SimpleConnectionsModel::setWholeAppVerdict(const QString& appId, int verdict) {
  const SimpleAppRow* item = row(appId);
  if (!item || !environment_) return;
  std::optional<Verdict> chosen;
  if (verdict == static_cast<int>(Verdict::allow) || verdict == static_cast<int>(Verdict::deny)) {
    chosen = static_cast<Verdict>(verdict);
  }
  environment_->setAppVerdict(chosen, item->app.identity);
}

void SimpleConnectionsModel::openInApps(const QString& appId) {
  const SimpleAppRow* item = row(appId);
  if (item && environment_) environment_->showApps(item->app.identity);
}

void SimpleConnectionsModel::applyPendingVerdict() {
  if (!environment_) return;
  const std::optional<Verdict> pending = environment_->pendingConnectionsVerdict();
  if (!pending) return;
  filter_ = *pending == Verdict::allow  ? ConnectionsAppFilter::all
            : *pending == Verdict::deny ? ConnectionsAppFilter::withBlocked
                                        : ConnectionsAppFilter::asked;
  environment_->setConnectionsSearch({});
  environment_->setPendingConnectionsVerdict(std::nullopt);
  schedule();
}

void SimpleConnectionsModel::exportShown() {
  if (!environment_) return;
  auto notice =
      exportAllowRules(exportEvents(), environment_->now(), [this] { return environment_->chooseExportFile(); });
  if (!notice) return;
  notice_ = std::move(*notice);
  Q_EMIT noticeChanged();
}

void SimpleConnectionsModel::dismissNotice() {
  if (!notice_) return;
  notice_.reset();
  Q_EMIT noticeChanged();
}

}  // namespace corvane
