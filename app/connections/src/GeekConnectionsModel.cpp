#include "corvane/app/connections/GeekConnectionsModel.hpp"

#include <QVariantMap>
#include <charconv>
#include <unordered_map>

#include "corvane/app/connections/ConnectionTexts.hpp"
#include "corvane/app/connections/RulesFromConnections.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/shared/rules/PromptRule.hpp"

namespace corvane {
namespace {

QString qs(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

std::optional<Uuid> parseId(const QString& rowId) { return Uuid::parse(rowId.toStdString()); }

bool sameRule(const std::optional<Rule>& a, const std::optional<Rule>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

}  // namespace

int minimumWidth(ConnectionColumn column) {
  switch (column) {
    case ConnectionColumn::time: return 64;
    case ConnectionColumn::verdict: return 70;
    case ConnectionColumn::app: return 100;
    case ConnectionColumn::pid: return 44;
    case ConnectionColumn::team: return 80;
    case ConnectionColumn::signingID: return 120;
    case ConnectionColumn::host: return 140;
    case ConnectionColumn::address: return 90;
    case ConnectionColumn::port: return 64;
    case ConnectionColumn::direction: return 30;
    case ConnectionColumn::rule: return 110;
  }
  return 60;
}

int idealWidth(ConnectionColumn column) {
  switch (column) {
    case ConnectionColumn::time: return 76;
    case ConnectionColumn::verdict: return 78;
    case ConnectionColumn::app: return 140;
    case ConnectionColumn::pid: return 56;
    case ConnectionColumn::team: return 100;
    case ConnectionColumn::signingID: return 190;
    case ConnectionColumn::host: return 210;
    case ConnectionColumn::address: return 120;
    case ConnectionColumn::port: return 76;
    case ConnectionColumn::direction: return 34;
    case ConnectionColumn::rule: return 190;
  }
  return 80;
}

std::vector<ColumnPlacement> columnArrangement(std::string_view text) {
  // The table's own order, with the optional columns after the App column.
  static constexpr std::array<ConnectionColumn, 11> tableOrder{
      ConnectionColumn::time, ConnectionColumn::verdict,   ConnectionColumn::app,  ConnectionColumn::pid,
      ConnectionColumn::team, ConnectionColumn::signingID, ConnectionColumn::host, ConnectionColumn::address,
      ConnectionColumn::port, ConnectionColumn::direction, ConnectionColumn::rule};
  std::vector<ColumnPlacement> placements;
  const auto placed = [&](ConnectionColumn column) {
    return std::ranges::any_of(placements, [&](const ColumnPlacement& p) { return p.column == column; });
  };
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    const std::size_t colon = piece.find(':');
    if (colon != std::string_view::npos) {
      const auto column = connectionColumn(piece.substr(0, colon));
      int width = 0;
      const std::string_view digits = piece.substr(colon + 1);
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), width);
      if (column && error == std::errc() && end == digits.data() + digits.size() && !placed(*column)) {
        placements.push_back({*column, std::clamp(width, minimumWidth(*column), 2000)});
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  for (ConnectionColumn column : tableOrder) {
    if (!placed(column)) placements.push_back({column, idealWidth(column)});
  }
  return placements;
}

std::string columnArrangementText(const std::vector<ColumnPlacement>& placements) {
  std::string text;
  for (const ColumnPlacement& placement : placements) {
    if (!text.empty()) text += ',';
    text += rawValue(placement.column);
    text += ':' + std::to_string(placement.width);
  }
  return text;
}

GeekConnectionsModel::GeekConnectionsModel(ConnectionsEnvironment& environment, QObject* parent)
    : KeyedRowList(parent), environment_(&environment) {
  coalesce_.setSingleShot(true);
  coalesce_.setInterval(0);
  connect(&coalesce_, &QTimer::timeout, this, &GeekConnectionsModel::recompute);
  connect(&environment.connectionLog(), &ConnectionLog::eventsChanged, this, [this] {
    // A paused table keeps its snapshot, but the empty state looks at the live log.
    schedule();
  });
  connect(&environment, &ConnectionsEnvironment::rulesChanged, this, &GeekConnectionsModel::schedule);
  connect(&environment, &ConnectionsEnvironment::settingsChanged, this, [this] {
    Q_EMIT settingsChanged();
    schedule();
  });
  connect(&environment, &ConnectionsEnvironment::connectionsSearchChanged, this, [this] {
    Q_EMIT searchChanged();
    schedule();
  });
  connect(&environment, &ConnectionsEnvironment::pendingConnectionsVerdictChanged, this,
          &GeekConnectionsModel::applyPendingVerdict);
  connect(&environment, &ConnectionsEnvironment::modeChanged, this, &GeekConnectionsModel::styleChanged);
  connect(&environment, &ConnectionsEnvironment::optionalColumnsChanged, this, [this] {
    loadColumns();
    schedule();
  });
  loadColumns();
  applyPendingVerdict();
  recompute();
}

GeekConnectionsModel::~GeekConnectionsModel() = default;

void GeekConnectionsModel::loadColumns() {
  if (!environment_) return;
  const auto visibility = ConnectionColumnVisibility::fromRawValue(environment_->optionalColumnsText());
  auto placements = columnArrangement(environment_->columnArrangement());
  if (visibility == visibility_ && placements == placements_) return;
  visibility_ = visibility;
  placements_ = std::move(placements);
  Q_EMIT columnsChanged();
}

void GeekConnectionsModel::schedule() {
  if (!coalesce_.isActive()) coalesce_.start();
}

void GeekConnectionsModel::flush() {
  coalesce_.stop();
  recompute();
}

bool GeekConnectionsModel::sameContent(const GeekRow& a, const GeekRow& b) const {
  return a.row.verdict == b.row.verdict && a.row.app == b.row.app && a.row.host == b.row.host &&
         a.row.rule == b.row.rule && sameRule(a.row.matchedRule, b.row.matchedRule);
}

void GeekConnectionsModel::recompute() {
  if (!environment_) return;
  const std::vector<FlowEvent>& events = frozen_ ? *frozen_ : environment_->connectionLog().events();
  const std::string search = environment_->connectionsSearch();
  GeekConnectionsRows next = geekConnectionsRows(events, environment_->makeRuleEngine(), filter_, search, sort_,
                                                 environment_->programEntries());
  std::vector<GeekRow> keyed;
  keyed.reserve(next.shown.size());
  std::unordered_map<Uuid, int> copies;
  for (ConnectionRowModel& row : next.shown) {
    const int copy = copies[row.id]++;
    std::string key = row.id.text();
    if (copy > 0) key += "#" + std::to_string(copy);
    keyed.push_back({std::move(key), std::move(row)});
  }
  next.shown.clear();
  const bool countsDiffer = next.total != computed_.total || next.allowed != computed_.allowed ||
                            next.denied != computed_.denied || next.asked != computed_.asked ||
                            keyed.size() != rows().size();
  computed_ = std::move(next);
  replaceRows(std::move(keyed));
  const std::string emptyNow = emptyTitle().toStdString();
  if (countsDiffer || emptyNow != lastEmptyTitle_) {
    lastEmptyTitle_ = emptyNow;
    Q_EMIT countsChanged();
  }
  refreshInspector();
}

namespace {

QVariantMap cellTones(const ConnectionRowModel& row) {
  const auto tone = [](Tone t) { return static_cast<int>(t); };
  return {{"time", tone(Tone::Secondary)},
          {"pid", tone(Tone::Secondary)},
          {"team", tone(Tone::Secondary)},
          {"signingID", tone(row.signingID.empty() ? Tone::Amber : Tone::Secondary)},
          {"host", tone(row.host.empty() ? Tone::Tertiary : Tone::Primary)},
          {"address", tone(Tone::Tertiary)},
          {"rule", tone(row.rule.empty() ? Tone::Tertiary : Tone::Secondary)}};
}

}  // namespace

QVariant GeekConnectionsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const ConnectionRowModel& row = rows()[static_cast<std::size_t>(index.row())].row;
  switch (role) {
    case RowIdRole: return qs(row.id.text());
    case TimeRole: return timeOfDayText(row.date);
    case VerdictRole: return static_cast<int>(row.verdict);
    case VerdictLabelRole: return qs(row.verdictLabel);
    case AppRole: return qs(row.app);
    case AppPathRole: return qs(row.event.app.path);
    case PidRole: return QString::number(row.pid);
    case TeamRole: return row.team.empty() ? QStringLiteral("no team") : qs(row.team);
    case SigningRole: return row.signingID.empty() ? QStringLiteral("unsigned") : qs(row.signingID);
    case UnsignedRole: return row.signingID.empty();
    case HostRole: return row.host.empty() ? QStringLiteral("unresolved") : qs(row.host);
    case UnresolvedRole: return row.host.empty();
    case AddressRole: return qs(row.address);
    case PortRole: return QString::number(row.port);
    case TransportRole: return qs(row.transport).toLower();
    case InboundRole: return row.event.direction == FlowDirection::inbound;
    case DirectionLabelRole: return row.event.direction == FlowDirection::inbound ? "Inbound" : "Outbound";
    case RuleRole: return row.rule.empty() ? QStringLiteral("default") : qs(row.rule);
    case DefaultRuleRole: return row.rule.empty();
    case CellTonesRole: return cellTones(row);
    case DirectionSymbolRole:
      return row.event.direction == FlowDirection::inbound ? QStringLiteral("arrow.down.left")
                                                           : QStringLiteral("arrow.up.right");
    default: return {};
  }
}

QHash<int, QByteArray> GeekConnectionsModel::roleNames() const {
  return {{RowIdRole, "rowId"},
          {TimeRole, "time"},
          {VerdictRole, "verdict"},
          {VerdictLabelRole, "verdictLabel"},
          {AppRole, "app"},
          {AppPathRole, "appPath"},
          {PidRole, "pid"},
          {TeamRole, "team"},
          {SigningRole, "signingID"},
          {UnsignedRole, "isUnsigned"},
          {HostRole, "host"},
          {UnresolvedRole, "isUnresolved"},
          {AddressRole, "address"},
          {PortRole, "port"},
          {TransportRole, "transport"},
          {InboundRole, "isInbound"},
          {DirectionLabelRole, "directionLabel"},
          {RuleRole, "rule"},
          {DefaultRuleRole, "isDefaultRule"},
          {CellTonesRole, "cellTones"},
          {DirectionSymbolRole, "directionSymbol"}};
}

QString GeekConnectionsModel::statusText() const { return qs(shownOfTotalText(shownCount(), total())); }

QVariantList GeekConnectionsModel::verdictTabs() const {
  const auto tab = [](int value, const QString& title) { return QVariantMap{{"value", value}, {"title", title}}; };
  return {tab(-1, "All " + QString::number(allowed() + denied() + asked())),
          tab(static_cast<int>(Verdict::allow), "Allowed " + QString::number(allowed())),
          tab(static_cast<int>(Verdict::deny), "Denied " + QString::number(denied())),
          tab(static_cast<int>(Verdict::ask), "Asked " + QString::number(asked()))};
}

QVariantList GeekConnectionsModel::transportOptions() const {
  QVariantList options{QVariantMap{{"value", -1}, {"title", qs(protocolFilterTitle(std::nullopt))}}};
  for (TransportProtocol transport : {TransportProtocol::tcp, TransportProtocol::udp, TransportProtocol::other}) {
    options.append(QVariantMap{{"value", static_cast<int>(transport)}, {"title", qs(protocolFilterTitle(transport))}});
  }
  return options;
}

void GeekConnectionsModel::setVerdictFilter(int value) {
  std::optional<Verdict> verdict;
  if (value >= 0 && value <= 2) verdict = static_cast<Verdict>(value);
  if (verdict == filter_.verdict) return;
  filter_.verdict = verdict;
  Q_EMIT filterChanged();
  schedule();
}

void GeekConnectionsModel::setTransportFilter(int value) {
  std::optional<TransportProtocol> transport;
  if (value >= 0 && value <= 2) transport = static_cast<TransportProtocol>(value);
  if (transport == filter_.transport) return;
  filter_.transport = transport;
  Q_EMIT filterChanged();
  schedule();
}

QString GeekConnectionsModel::transportTitle() const { return qs(protocolFilterTitle(filter_.transport)); }

bool GeekConnectionsModel::filtersActive() const {
  return filter_.isActive() || (environment_ && !environment_->connectionsSearch().empty());
}

QString GeekConnectionsModel::search() const {
  return environment_ ? QString::fromStdString(environment_->connectionsSearch()) : QString();
}

void GeekConnectionsModel::setSearch(const QString& text) {
  if (environment_) environment_->setConnectionsSearch(text.toStdString());
  Q_EMIT filterChanged();
}

QString GeekConnectionsModel::emptyTitle() const {
  if (!rows().empty()) return {};
  const bool logEmpty = !environment_ || environment_->connectionLog().events().empty();
  return logEmpty ? QStringLiteral("No connections yet") : QStringLiteral("No matches");
}

QString GeekConnectionsModel::emptyDescription() const {
  if (!rows().empty()) return {};
  const bool logEmpty = !environment_ || environment_->connectionLog().events().empty();
  return logEmpty ? QStringLiteral("Flows appear here live as the filter reports them.")
                  : QStringLiteral("Try another search or clear the filters.");
}

QVariantList GeekConnectionsModel::columns() const {
  QVariantList list;
  for (const ColumnPlacement& placement : placements_) {
    if (!visibility_.isVisible(placement.column)) continue;
    list.append(QVariantMap{{"id", qs(rawValue(placement.column))},
                            {"title", qs(title(placement.column))},
                            {"width", placement.width},
                            {"minWidth", minimumWidth(placement.column)},
                            {"cell", cellFor(placement.column)},
                            {"elideEnd", elidesAtEnd(placement.column)}});
  }
  return list;
}

GeekConnectionsModel::Cell GeekConnectionsModel::cellFor(ConnectionColumn column) {
  switch (column) {
    case ConnectionColumn::verdict: return VerdictCell;
    case ConnectionColumn::app: return AppCell;
    case ConnectionColumn::direction: return DirectionCell;
    case ConnectionColumn::port: return PortCell;
    case ConnectionColumn::time:
    case ConnectionColumn::host:
    case ConnectionColumn::address:
    case ConnectionColumn::rule:
    case ConnectionColumn::pid:
    case ConnectionColumn::team:
    case ConnectionColumn::signingID: return TextCell;
  }
  return TextCell;
}

int GeekConnectionsModel::tableWidth() const {
  int width = 0;
  for (const ColumnPlacement& placement : placements_) {
    if (visibility_.isVisible(placement.column)) width += placement.width;
  }
  return width;
}

QVariantList GeekConnectionsModel::optionalColumns() const {
  QVariantList list;
  for (ConnectionColumn column : optionalConnectionColumns) {
    list.append(QVariantMap{
        {"id", qs(rawValue(column))}, {"title", qs(title(column))}, {"shown", visibility_.isVisible(column)}});
  }
  return list;
}

QString GeekConnectionsModel::sortColumn() const { return qs(rawValue(sort_.column)); }

QString GeekConnectionsModel::selectedId() const { return selection_ ? qs(selection_->text()) : QString(); }

bool GeekConnectionsModel::restricted() const {
  return environment_ && environment_->settings().isNetworkRestricted(environment_->now());
}

RootModelLink* GeekConnectionsModel::link() const { return environment_ ? environment_->rootLink() : nullptr; }

bool GeekConnectionsModel::glow() const { return environment_ && environment_->isGlowStyle(); }

std::vector<FlowEvent> GeekConnectionsModel::shownEvents() const {
  std::vector<FlowEvent> events;
  events.reserve(rows().size());
  for (const GeekRow& row : rows()) events.push_back(row.row.event);
  return events;
}

void GeekConnectionsModel::togglePause() {
  if (frozen_) {
    frozen_.reset();
  } else if (environment_) {
    frozen_ = environment_->connectionLog().events();
  }
  Q_EMIT pausedChanged();
  schedule();
}

void GeekConnectionsModel::toggleInspector() {
  showInspector_ = !showInspector_;
  Q_EMIT showInspectorChanged();
}

void GeekConnectionsModel::clearFilters() {
  const bool changed = filter_.isActive();
  filter_ = {};
  if (environment_) environment_->setConnectionsSearch({});
  if (changed) Q_EMIT filterChanged();
  schedule();
}

void GeekConnectionsModel::applyPendingVerdict() {
  if (!environment_) return;
  const std::optional<Verdict> pending = environment_->pendingConnectionsVerdict();
  if (!pending) return;
  filter_ = {*pending, std::nullopt};
  environment_->setConnectionsSearch({});
  const bool wasPaused = paused();
  frozen_.reset();
  environment_->setPendingConnectionsVerdict(std::nullopt);
  Q_EMIT filterChanged();
  if (wasPaused) Q_EMIT pausedChanged();
  schedule();
}

const ConnectionRowModel* GeekConnectionsModel::shownRow(const QString& rowId) const {
  const std::optional<Uuid> id = parseId(rowId);
  if (!id) return nullptr;
  for (const GeekRow& row : rows()) {
    if (row.row.id == *id) return &row.row;
  }
  return nullptr;
}

void GeekConnectionsModel::select(const QString& rowId) {
  const std::optional<Uuid> id = parseId(rowId);
  if (id == selection_) return;
  selection_ = id;
  if (id && !showInspector_) {
    showInspector_ = true;
    Q_EMIT showInspectorChanged();
  }
  inspector_.reset();
  refreshInspector();
  Q_EMIT selectionChanged();
}

void GeekConnectionsModel::refreshInspector() {
  const ConnectionRowModel* row = selection_ ? shownRow(qs(selection_->text())) : nullptr;
  if (!row) {
    if (inspector_) {
      inspector_.release()->deleteLater();
      Q_EMIT selectionChanged();
    }
    return;
  }
  // Rebuilt when the row's rule changed, unless the user is deciding in its sheet right now.
  if (inspector_ && (inspector_->quick() || sameRule(inspector_->row().matchedRule, row->matchedRule))) return;
  if (inspector_) inspector_.release()->deleteLater();
  inspector_ = std::make_unique<ConnectionInspectorModel>(*environment_, *row);
  Q_EMIT selectionChanged();
}

void GeekConnectionsModel::sortBy(const QString& columnId) {
  const auto column = connectionColumn(columnId.toStdString());
  if (!column) return;
  if (sort_.column == *column) {
    sort_.ascending = !sort_.ascending;
  } else {
    sort_ = {*column, *column != ConnectionColumn::time};
  }
  Q_EMIT sortChanged();
  schedule();
}

void GeekConnectionsModel::setColumnShown(const QString& columnId, bool shown) {
  const auto column = connectionColumn(columnId.toStdString());
  if (!column || !environment_) return;
  ConnectionColumnVisibility changed = visibility_;
  changed.setVisible(*column, shown);
  if (changed == visibility_) return;
  visibility_ = changed;
  environment_->setOptionalColumnsText(visibility_.rawValue());
  Q_EMIT columnsChanged();
}

void GeekConnectionsModel::moveColumn(const QString& columnId, int toPlace) {
  const auto column = connectionColumn(columnId.toStdString());
  if (!column) return;
  // `toPlace` counts shown columns; hidden ones keep their neighbours.
  std::vector<ColumnPlacement> shown;
  for (const ColumnPlacement& placement : placements_) {
    if (visibility_.isVisible(placement.column)) shown.push_back(placement);
  }
  const auto from = std::ranges::find_if(shown, [&](const ColumnPlacement& p) { return p.column == *column; });
  if (from == shown.end()) return;
  const int target = std::clamp(toPlace, 0, static_cast<int>(shown.size()) - 1);
  const ColumnPlacement moving = *from;
  shown.erase(from);
  shown.insert(shown.begin() + target, moving);
  std::vector<ColumnPlacement> next;
  std::size_t nextShown = 0;
  for (const ColumnPlacement& placement : placements_) {
    next.push_back(visibility_.isVisible(placement.column) ? shown[nextShown++] : placement);
  }
  if (next == placements_) return;
  placements_ = std::move(next);
  storeArrangement();
}

void GeekConnectionsModel::resizeColumn(const QString& columnId, int width) {
  const auto column = connectionColumn(columnId.toStdString());
  if (!column) return;
  for (ColumnPlacement& placement : placements_) {
    if (placement.column != *column) continue;
    const int clamped = std::clamp(width, minimumWidth(*column), 2000);
    if (clamped == placement.width) return;
    placement.width = clamped;
    storeArrangement();
    return;
  }
}

void GeekConnectionsModel::storeArrangement() {
  if (environment_) environment_->setColumnArrangement(columnArrangementText(placements_));
  Q_EMIT columnsChanged();
}

QVariantList GeekConnectionsModel::contextMenu(const QString& rowId) const {
  const ConnectionRowModel* row = shownRow(rowId);
  if (!row) return {};
  const QString app = qs(row->app);
  const QString host = qs(hostText(row->event));
  const auto entry = [](const QString& title, const QString& action) {
    return QVariantMap{{"title", title}, {"action", action}, {"separator", action.isEmpty()}};
  };
  return {entry("Allow " + app, "allowApp"),
          entry("Deny " + app, "denyApp"),
          entry({}, {}),
          entry("Allow " + app + " on " + host, "allowHost"),
          entry("Deny " + app + " on " + host, "denyHost"),
          entry({}, {}),
          entry("New Rule from Connection...", "newRule")};
}

void GeekConnectionsModel::runContextAction(const QString& rowId, const QString& action) {
  const ConnectionRowModel* found = shownRow(rowId);
  if (!found) return;
  const ConnectionRowModel row = *found;
  if (action == "allowApp") addQuickRule(row, Verdict::allow, RuleGranularity::app);
  if (action == "denyApp") addQuickRule(row, Verdict::deny, RuleGranularity::app);
  if (action == "allowHost") addQuickRule(row, Verdict::allow, RuleGranularity::appAndHost);
  if (action == "denyHost") addQuickRule(row, Verdict::deny, RuleGranularity::appAndHost);
  if (action == "newRule") openRuleEditor(rowId);
}

void GeekConnectionsModel::openRuleEditor(const QString& rowId) {
  const ConnectionRowModel* row = shownRow(rowId);
  if (row && environment_) environment_->editNewRule(draftRule(*row, environment_->now()));
}

void GeekConnectionsModel::addQuickRule(const ConnectionRowModel& row, Verdict verdict, RuleGranularity granularity) {
  if (!environment_) return;
  std::optional<Rule> rule =
      ruleFromPrompt(withHostText(row.event), {verdict, RuleScope::forever, granularity}, environment_->now());
  if (!rule) return;
  environment_->setRules(withQuickRule(environment_->rules(), std::move(*rule)));
}

void GeekConnectionsModel::exportShown() {
  if (!environment_) return;
  auto notice =
      exportAllowRules(shownEvents(), environment_->now(), [this] { return environment_->chooseExportFile(); });
  if (!notice) return;
  notice_ = std::move(*notice);
  Q_EMIT noticeChanged();
}

void GeekConnectionsModel::dismissNotice() {
  if (!notice_) return;
  notice_.reset();
  Q_EMIT noticeChanged();
}

}  // namespace corvane
