#include "corvane/app/dns/DNSSectionModel.hpp"

#include <QDateTime>
#include <algorithm>

namespace corvane {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The counters after "Queries / min", each a filter of the log.
struct FilterCounter {
  const char* id;
  DNSResultFilter filter;
  const char* title;
  const char* detail;
  Tone tint;
};
constexpr FilterCounter filterCounters[] = {
    {"answered", DNSResultFilter::answered, "Answered", "with an address or a name", Tone::Accent},
    {"failed", DNSResultFilter::failed, "Not answered", "no such name, or failed", Tone::Red},
    {"bypass", DNSResultFilter::bypass, "Bypassing", "past the system's resolver", Tone::Amber},
};

QVariant toneIndex(Tone tone) { return QVariant::fromValue(tone); }

}  // namespace

DNSSectionModel::DNSSectionModel(DNSCenter* center, ClockPtr clock, QObject* parent)
    : QObject(parent),
      center_(center),
      clock_(std::move(clock)),
      logRows_(std::make_unique<KeyedMapRows>(
          QList<QByteArray>{"key", "time", "name", "type", "program", "result", "resultTone", "answers", "resolver"})),
      counters_(std::make_unique<KeyedMapRows>(
          QList<QByteArray>{"key", "id", "value", "title", "detail", "tint", "selected", "actionable"})),
      resolverRows_(std::make_unique<KeyedMapRows>(QList<QByteArray>{"key", "name", "detail", "servers"})),
      hostsRows_(std::make_unique<KeyedMapRows>(QList<QByteArray>{"key", "index", "address", "names", "enabled"})) {
  // The rows follow the signals that tell their sources changed.
  connect(this, &DNSSectionModel::logChanged, this, &DNSSectionModel::rebuildCounters);
  connect(this, &DNSSectionModel::resolversChanged, this, &DNSSectionModel::rebuildResolverRows);
  connect(this, &DNSSectionModel::hostsChanged, this, &DNSSectionModel::rebuildHostsRows);
  coalesce_.setSingleShot(true);
  coalesce_.setInterval(0);
  connect(&coalesce_, &QTimer::timeout, this, &DNSSectionModel::flush);
  if (!center_) return;
  connect(center_, &DNSCenter::logChanged, this, &DNSSectionModel::scheduleRows);
  connect(center_, &DNSCenter::pausedChanged, this, &DNSSectionModel::logChanged);
  connect(&center_->helper(), &DNSHelperClient::stateChanged, this, &DNSSectionModel::helperChanged);
  connect(&center_->helper(), &DNSHelperClient::isWorkingChanged, this, &DNSSectionModel::helperChanged);
  for (auto signal : {&DNSCenter::snapshotChanged, &DNSCenter::choiceChanged, &DNSCenter::resolverMessageChanged})
    connect(center_, signal, this, &DNSSectionModel::resolversChanged);
  for (auto signal : {&DNSCenter::hostsChanged, &DNSCenter::hostsMessageChanged})
    connect(center_, signal, this, &DNSSectionModel::hostsChanged);
  rebuildRows();
  rebuildResolverRows();
  rebuildHostsRows();
}

QString DNSSectionModel::title() const { return q(dnstexts::title); }

QVariantList DNSSectionModel::panes() const {
  return {QVariantMap{{"pane", LogPane}, {"title", q(dnstexts::logPane)}},
          QVariantMap{{"pane", ResolversPane}, {"title", q(dnstexts::resolversPane)}},
          QVariantMap{{"pane", HostsPane}, {"title", q(dnstexts::hostsPane)}}};
}

void DNSSectionModel::setGeekMode(bool geek) {
  if (geek == geek_) return;
  geek_ = geek;
  Q_EMIT modeChanged();
}

QString DNSSectionModel::queriesPerMinute() const {
  if (!center_) return QStringLiteral("0");
  return QString::number(static_cast<qulonglong>(center_->log().queriesPerMinute(clock_->now())));
}

void DNSSectionModel::rebuildCounters() {
  std::vector<QVariantMap> out;
  out.push_back(QVariantMap{{"key", QStringLiteral("perMinute")},
                            {"id", QStringLiteral("perMinute")},
                            {"value", queriesPerMinute()},
                            {"title", q(dnstexts::queriesPerMinute)},
                            {"detail", QStringLiteral("in the last minute")},
                            {"tint", toneIndex(Tone::Primary)},
                            {"selected", filter_ == DNSResultFilter::all},
                            {"actionable", true}});
  for (const FilterCounter& counter : filterCounters) {
    std::size_t count = 0;
    if (center_) {
      for (const DNSQueryRecord& record : center_->log().records())
        if (dnsRowMatches(record, counter.filter, {})) ++count;
    }
    out.push_back(QVariantMap{{"key", QString::fromLatin1(counter.id)},
                              {"id", QString::fromLatin1(counter.id)},
                              {"value", QString::number(static_cast<qulonglong>(count))},
                              {"title", QString::fromUtf8(counter.title)},
                              {"detail", QString::fromUtf8(counter.detail)},
                              {"tint", toneIndex(counter.tint)},
                              {"selected", filter_ == counter.filter},
                              {"actionable", true}});
  }
  counters_->setRows(std::move(out));
}

bool DNSSectionModel::helperBannerVisible() const {
  return center_ && dnsHelperBanner(center_->helper().state()).has_value();
}

QString DNSSectionModel::helperBannerText() const {
  if (!center_) return {};
  const std::optional<std::string> banner = dnsHelperBanner(center_->helper().state());
  return banner ? QString::fromStdString(*banner) : QString();
}

bool DNSSectionModel::installHelperVisible() const {
  return center_ && center_->helper().state().kind == DNSHelperClient::State::Kind::notRegistered;
}

QString DNSSectionModel::installHelperLabel() const {
  return q(installing_ ? dnstexts::installingHelper : dnstexts::installHelper);
}

QString DNSSectionModel::logEmptyText() const {
  const bool anything = center_ && !center_->log().records().empty();
  return q(anything ? dnstexts::logNoMatch : dnstexts::logEmpty);
}

QString DNSSectionModel::searchPlaceholder() const { return q(dnstexts::searchPlaceholder); }
QString DNSSectionModel::pauseLabel() const {
  return q(center_ && center_->isPaused() ? dnstexts::resume : dnstexts::pause);
}
QString DNSSectionModel::clearLabel() const { return q(dnstexts::clear); }

void DNSSectionModel::rebuildResolverRows() {
  std::vector<QVariantMap> out;
  for (const DNSResolverRow& row : center_ ? dnsResolverRows(center_->snapshot()) : std::vector<DNSResolverRow>{}) {
    out.push_back(QVariantMap{{"key", QString::fromStdString(row.key)},
                              {"name", QString::fromStdString(row.name)},
                              {"detail", QString::fromStdString(row.detail)},
                              {"servers", QString::fromStdString(row.servers)}});
  }
  resolverRows_->setRows(std::move(out));
}

QString DNSSectionModel::inEffectTitle() const { return q(dnstexts::inEffectTitle); }
QString DNSSectionModel::inEffectEmptyText() const { return q(dnstexts::inEffectEmpty); }
QString DNSSectionModel::globalTitle() const { return q(dnstexts::globalTitle); }

QString DNSSectionModel::globalServers() const {
  if (!center_ || center_->snapshot().global.empty()) return QStringLiteral("—");
  QStringList servers;
  for (const std::string& server : center_->snapshot().global) servers.append(QString::fromStdString(server));
  return servers.join(QStringLiteral(", "));
}

QString DNSSectionModel::choiceTitle() const { return q(dnstexts::choiceTitle); }

QStringList DNSSectionModel::presetTitles() const {
  QStringList titles;
  for (ResolverPreset preset : allResolverPresets) titles.append(QString::fromStdString(dnsPresetTitle(preset)));
  return titles;
}

int DNSSectionModel::presetIndex() const {
  if (!center_) return 0;
  const auto* found = std::find(std::begin(allResolverPresets), std::end(allResolverPresets), center_->choice().preset);
  return static_cast<int>(found - std::begin(allResolverPresets));
}

QString DNSSectionModel::presetTitle() const {
  return QString::fromStdString(dnsPresetTitle(center_ ? center_->choice().preset : ResolverPreset::automatic));
}

bool DNSSectionModel::customVisible() const { return center_ && center_->choice().preset == ResolverPreset::custom; }

QString DNSSectionModel::customServers() const {
  if (!center_) return {};
  QStringList servers;
  for (const std::string& server : center_->choice().custom) servers.append(QString::fromStdString(server));
  return servers.join(QStringLiteral(", "));
}

QString DNSSectionModel::customPlaceholder() const { return q(dnstexts::customPlaceholder); }
QString DNSSectionModel::applyLabel() const { return q(dnstexts::apply); }
QString DNSSectionModel::restoreLabel() const { return q(dnstexts::restore); }

bool DNSSectionModel::helperActionsEnabled() const {
  return center_ && center_->helper().state().kind == DNSHelperClient::State::Kind::enabled &&
         !center_->helper().isWorking();
}

bool DNSSectionModel::resolverNoticeVisible() const { return center_ && center_->resolverMessage().has_value(); }
QString DNSSectionModel::resolverNotice() const {
  return resolverNoticeVisible() ? QString::fromStdString(center_->resolverMessage()->text) : QString();
}
Tone DNSSectionModel::resolverNoticeTone() const {
  return resolverNoticeVisible() && center_->resolverMessage()->isError ? Tone::AmberMark : Tone::Accent;
}

void DNSSectionModel::rebuildHostsRows() {
  std::vector<QVariantMap> out;
  const std::vector<HostsEntry> managed = center_ ? center_->draft().managed : std::vector<HostsEntry>{};
  // The same entry twice is two rows: the later one counts on.
  QHash<QString, int> seen;
  for (std::size_t index = 0; index < managed.size(); ++index) {
    const HostsEntry& entry = managed[index];
    QStringList names;
    for (const std::string& name : entry.hostnames) names.append(QString::fromStdString(name));
    const QString address = QString::fromStdString(entry.address);
    const QString joined = names.join(QLatin1Char(' '));
    const QString identity = address + QLatin1Char(' ') + joined;
    const int repeat = seen[identity]++;
    out.push_back(QVariantMap{{"key", repeat == 0 ? identity : identity + QLatin1Char('#') + QString::number(repeat)},
                              {"index", static_cast<int>(index)},
                              {"address", address},
                              {"names", joined},
                              {"enabled", entry.enabled}});
  }
  hostsRows_->setRows(std::move(out));
}

QString DNSSectionModel::hostsTitle() const { return q(dnstexts::hostsTitle); }
QString DNSSectionModel::hostsEmptyText() const { return q(dnstexts::hostsEmpty); }
QString DNSSectionModel::addressPlaceholder() const { return q(dnstexts::addressPlaceholder); }
QString DNSSectionModel::namesPlaceholder() const { return q(dnstexts::namesPlaceholder); }
QString DNSSectionModel::addLabel() const { return q(dnstexts::add); }
QString DNSSectionModel::removeLabel() const { return q(dnstexts::remove); }
QString DNSSectionModel::discardLabel() const { return q(dnstexts::discard); }

bool DNSSectionModel::hostsPending() const {
  if (!center_) return false;
  const HostsDraft& draft = center_->draft();
  return draft.managed != draft.base.managed || !draft.edits.empty();
}

QString DNSSectionModel::pendingText() const {
  if (!center_) return q(dnstexts::noChanges);
  std::size_t changes = 0;
  for (const LineDiff::Line& line : center_->hostsDiff())
    if (line.kind != LineDiff::Kind::same) ++changes;
  // A draft the local check refuses has no diff, but is still pending.
  if (changes == 0 && hostsPending()) changes = 1;
  return QString::fromStdString(dnsPendingText(changes));
}

bool DNSSectionModel::hostsNoticeVisible() const {
  return center_ && (center_->hostsMessage().has_value() || center_->hostsReadError().has_value());
}
QString DNSSectionModel::hostsNotice() const {
  if (!center_) return {};
  if (center_->hostsReadError()) return QString::fromStdString(*center_->hostsReadError());
  return center_->hostsMessage() ? QString::fromStdString(center_->hostsMessage()->text) : QString();
}
Tone DNSSectionModel::hostsNoticeTone() const {
  const bool error =
      center_ && (center_->hostsReadError() || (center_->hostsMessage() && center_->hostsMessage()->isError));
  return error ? Tone::AmberMark : Tone::Accent;
}

void DNSSectionModel::appear() {
  if (!center_ || !center_->isActive()) return;
  center_->refreshHelper();
  // The file as it is now, unless that would drop the user's pending changes.
  if (!hostsPending()) center_->reloadHosts();
  Q_EMIT resolversChanged();
  Q_EMIT logChanged();
}

void DNSSectionModel::selectPane(int pane) {
  if (pane < LogPane || pane > HostsPane || pane == pane_) return;
  pane_ = static_cast<Pane>(pane);
  Q_EMIT paneChanged();
}

void DNSSectionModel::selectCounter(const QString& id) {
  DNSResultFilter next = DNSResultFilter::all;
  if (id != QStringLiteral("perMinute")) {
    const auto* found = std::find_if(std::begin(filterCounters), std::end(filterCounters),
                                     [&](const FilterCounter& counter) { return id == QLatin1String(counter.id); });
    if (found == std::end(filterCounters)) return;
    next = found->filter;
  }
  if (next == filter_) return;
  filter_ = next;
  rebuildRows();
}

void DNSSectionModel::setFilterText(const QString& text) {
  if (text == filterText_) return;
  filterText_ = text;
  rebuildRows();
}

void DNSSectionModel::togglePause() {
  if (center_) center_->setPaused(!center_->isPaused());
}

void DNSSectionModel::clearLog() {
  if (center_) center_->clearLog();
}

void DNSSectionModel::installHelper() {
  if (!center_ || installing_) return;
  installing_ = true;
  Q_EMIT helperChanged();
  QPointer<DNSSectionModel> self(this);
  center_->helper().registerHelper([self] {
    if (!self) return;
    self->installing_ = false;
    Q_EMIT self->helperChanged();
    if (self->center_) self->center_->refreshHelper();
  });
}

void DNSSectionModel::choosePreset(int index) {
  if (!center_ || index < 0 || index >= static_cast<int>(std::size(allResolverPresets))) return;
  ResolverChoice choice = center_->choice();
  choice.preset = allResolverPresets[index];
  center_->setChoice(std::move(choice));
}

void DNSSectionModel::setCustomServers(const QString& text) {
  if (!center_) return;
  ResolverChoice choice = center_->choice();
  choice.custom = parseServerList(text.toStdString());
  center_->setChoice(std::move(choice));
}

void DNSSectionModel::applyResolver() {
  if (helperActionsEnabled()) center_->applyResolver();
}

void DNSSectionModel::restoreOriginal() {
  if (helperActionsEnabled()) center_->restoreOriginalDNS();
}

void DNSSectionModel::addHostsEntry(const QString& address, const QString& names) {
  if (!center_) return;
  HostsEntry entry;
  entry.address = address.trimmed().toStdString();
  entry.hostnames = HostsDraft::hostnames(names.toStdString());
  if (entry.address.empty() || entry.hostnames.empty()) return;
  center_->editDraft([&](HostsDraft& draft) { draft.managed.push_back(std::move(entry)); });
}

void DNSSectionModel::removeHostsEntry(int index) {
  if (!center_ || index < 0 || index >= static_cast<int>(center_->draft().managed.size())) return;
  center_->editDraft([index](HostsDraft& draft) { draft.managed.erase(draft.managed.begin() + index); });
}

void DNSSectionModel::setHostsEntryEnabled(int index, bool enabled) {
  if (!center_ || index < 0 || index >= static_cast<int>(center_->draft().managed.size())) return;
  center_->editDraft(
      [index, enabled](HostsDraft& draft) { draft.managed[static_cast<std::size_t>(index)].enabled = enabled; });
}

void DNSSectionModel::applyHosts() {
  if (helperActionsEnabled() && hostsPending()) center_->writeHosts();
}

void DNSSectionModel::discardHosts() {
  if (center_ && hostsPending()) center_->discardHostsChanges();
}

void DNSSectionModel::scheduleRows() {
  if (!coalesce_.isActive()) coalesce_.start();
}

void DNSSectionModel::flush() {
  coalesce_.stop();
  rebuildRows();
}

void DNSSectionModel::rebuildRows() {
  std::vector<QVariantMap> rows;
  if (center_) {
    const std::string text = filterText_.trimmed().toStdString();
    for (const DNSQueryRecord& record : center_->log().records()) {
      if (!dnsRowMatches(record, filter_, text)) continue;
      const DNSLogRow row = dnsLogRow(record);
      const QDateTime moment = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(record.date.unixTime() * 1000.0));
      rows.push_back(QVariantMap{{"key", QString::fromStdString(row.key)},
                                 {"time", moment.toLocalTime().toString(QStringLiteral("HH:mm:ss"))},
                                 {"name", QString::fromStdString(row.name)},
                                 {"type", QString::fromStdString(row.type)},
                                 {"program", QString::fromStdString(row.program)},
                                 {"result", QString::fromStdString(row.result)},
                                 {"resultTone", toneIndex(row.resultTone)},
                                 {"answers", QString::fromStdString(row.answers)},
                                 {"resolver", QString::fromStdString(row.resolver)}});
    }
  }
  logRows_->setRows(std::move(rows));
  Q_EMIT logChanged();
}

}  // namespace corvane
