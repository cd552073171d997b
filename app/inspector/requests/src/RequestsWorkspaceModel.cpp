#include "corvane/app/inspector/requests/RequestsWorkspaceModel.hpp"

#include <QLocale>
#include <QStringList>

#include "corvane/app/inspector/data/InspectorRawPorts.hpp"
#include "corvane/app/inspector/requests/RequestsTexts.hpp"

namespace corvane {

namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString grouped(std::int64_t number) { return QLocale().toString(static_cast<qlonglong>(number)); }

}  // namespace

RequestsWorkspaceModel::RequestsWorkspaceModel(RequestsWorkspaceParts parts, QObject* parent)
    : QObject(parent),
      parts_(parts),
      environment_(parts.environment),
      analysis_(parts.analysis),
      table_(parts.environment ? &parts.environment->inspectorStore() : nullptr),
      sidebar_({"key", "kind", "header", "title", "countText", "iconPath", "symbol", "mono"}) {
  connect(&table_, &RequestTableModel::countsChanged, this, &RequestsWorkspaceModel::tableMoved);
  // A new scope or query moves the rows but not the sidebar, which counts every session.
  connect(&table_, &RequestTableModel::storeFollowed, this, [this] { sidebar_.setRows(sidebarRows()); });
  if (environment_) {
    InspectorStore& store = environment_->inspectorStore();
    for (auto signal :
         {&InspectorStore::pausedChanged, &InspectorStore::reachableChanged, &InspectorStore::missedSomeChanged,
          &InspectorStore::pendingWhilePausedChanged, &InspectorStore::caChanged}) {
      connect(&store, signal, this, &RequestsWorkspaceModel::refresh);
    }
    connect(environment_, &InspectorViewsEnvironment::inspectorSettingsChanged, this, &RequestsWorkspaceModel::refresh);
    connect(&environment_->connectionLog(), &ConnectionLog::eventsChanged, this, &RequestsWorkspaceModel::refresh);
  }
  if (environment_) {
    detail_ = std::make_unique<InspectorDetailViewModel>(environment_->inspectorStore(), analysis_.data());
    detail_->requestPane()->setOpener(parts_.openInComposer);
  }
  HARExportViewModel::Options exportOptions = std::move(parts_.harExport);
  if (!exportOptions.fullSessions) exportOptions = HARExportViewModel::standard(analysis_.data());
  harExport_ = std::make_unique<HARExportViewModel>(std::move(exportOptions));
  connect(harExport_.get(), &HARExportViewModel::askingChanged, this, [this] {
    if (!harExport_->isAsking()) return;
    // The rows as shown when the button was pressed; none with a request: nothing to export.
    offerRows(true);
    if (!harExport_->isEnabled()) harExport_->cancel();
  });
  connect(&table_, &RequestTableModel::storeFollowed, this, [this] { offerRows(false); });
  if (analysis_) {
    table_.setSecretIds(analysis_->secretSessions());
    connect(analysis_, &InspectorAnalysis::secretSessionsChanged, this,
            [this] { table_.setSecretIds(analysis_->secretSessions()); });
  }
  lastId_ = table_.lastId();
  offerRows(true);
  refresh();
}

void RequestsWorkspaceModel::offerRows(bool always) {
  if (!harExport_) return;
  if (always || !harExport_->isEnabled() || table_.shownCount() == 0) harExport_->setRows(table_.shownSessions());
}

RequestsWorkspaceModel::~RequestsWorkspaceModel() = default;

QString RequestsWorkspaceModel::scopeKey() const { return scope_ ? QString::fromStdString(scope_->key()) : QString(); }

QString RequestsWorkspaceModel::selectedId() const {
  return selection_ ? QString::fromStdString(selection_->text()) : QString();
}

int RequestsWorkspaceModel::selectedRow() const {
  if (!selection_) return -1;
  return table_.rowOf(*selection_).value_or(-1);
}

void RequestsWorkspaceModel::setFilterText(const QString& text) {
  if (text == filterText_) return;
  filterText_ = text;
  table_.setQuery(text.toStdString());
  offerRows(false);
  refreshTexts();
}

void RequestsWorkspaceModel::clearFilter() { setFilterText({}); }

void RequestsWorkspaceModel::selectScope(const QString& key) {
  if (key.isEmpty()) {
    setScope(std::nullopt);
    return;
  }
  if (std::optional<InspectorScope> scope = InspectorScope::fromKey(key.toStdString())) setScope(std::move(scope));
}

void RequestsWorkspaceModel::setScope(std::optional<InspectorScope> scope) {
  if (scope == scope_) return;
  scope_ = std::move(scope);
  table_.setScope(scope_);
  offerRows(false);
  refreshTexts();
}

void RequestsWorkspaceModel::selectRow(int row) { select(table_.idAt(row)); }

void RequestsWorkspaceModel::select(std::optional<Uuid> id) {
  if (id == selection_) return;
  selection_ = id;
  if (selection_ && environment_) environment_->inspectorStore().loadDetail(*selection_);
  if (detail_) detail_->setSelection(selection_);
  refreshTexts();
}

void RequestsWorkspaceModel::clearSelection() { select(std::nullopt); }

void RequestsWorkspaceModel::togglePause() {
  if (!environment_) return;
  InspectorStore& store = environment_->inspectorStore();
  // Resuming rebuilds the table from everything the store merged meanwhile.
  store.setPaused(!store.isPaused());
}

void RequestsWorkspaceModel::clear() {
  select(std::nullopt);
  if (environment_) environment_->inspectorStore().clear();
}

void RequestsWorkspaceModel::openSetup() {
  if (!environment_ || setupSheet_) return;
  setupSheet_ = std::make_unique<InspectorSetupSheetModel>(environment_.data());
  connect(setupSheet_.get(), &InspectorSetupSheetModel::finished, this, &RequestsWorkspaceModel::closeSetup);
  Q_EMIT setupSheetChanged();
}

void RequestsWorkspaceModel::closeSetup() {
  if (!setupSheet_) return;
  // Its view may still be drawing it: it goes once the view has let go.
  setupSheet_.release()->deleteLater();
  Q_EMIT setupSheetChanged();
}

void RequestsWorkspaceModel::tableAppeared() {
  appeared_ = true;
  lastId_ = table_.lastId();
}

double RequestsWorkspaceModel::columnWidth(int column, double tableWidth) const {
  const std::vector<double> widths = RequestTableModel::columnWidths(tableWidth);
  return column >= 0 && column < static_cast<int>(widths.size()) ? widths[static_cast<std::size_t>(column)] : 0;
}

void RequestsWorkspaceModel::tableMoved() {
  refreshTexts();
  const std::optional<Uuid> last = table_.lastId();
  if (last == lastId_) return;
  lastId_ = last;
  if (!appeared_ || !last || selection_) return;
  if (environment_ && environment_->inspectorStore().isPaused()) return;
  if (const std::optional<int> row = table_.rowOf(*last)) Q_EMIT followNewest(*row);
}

void RequestsWorkspaceModel::refresh() {
  sidebar_.setRows(sidebarRows());
  refreshTexts();
}

void RequestsWorkspaceModel::refreshTexts() {
  QVariantMap texts = computeTexts();
  QVariantList shown{scopeKey(), filterText_, selectedId(), selectedRow()};
  if (texts == texts_ && shown == shown_) return;
  texts_ = std::move(texts);
  shown_ = std::move(shown);
  Q_EMIT changed();
}

std::vector<QVariantMap> RequestsWorkspaceModel::sidebarRows() const {
  std::vector<QVariantMap> rows;
  const auto header = [&](const char* key, const char* title) {
    rows.push_back({{"key", QString::fromLatin1(key)},
                    {"kind", QStringLiteral("header")},
                    {"header", true},
                    {"title", QString::fromLatin1(title)},
                    {"countText", QString()},
                    {"iconPath", QString()},
                    {"symbol", QString()},
                    {"mono", false}});
  };
  const auto row = [&](const InspectorScope& scope, const QString& title, std::int64_t count, const QString& iconPath,
                       const QString& symbol, bool mono) {
    rows.push_back({{"key", QString::fromStdString(scope.key())},
                    {"kind", QStringLiteral("row")},
                    {"header", false},
                    {"title", title},
                    {"countText", grouped(count)},
                    {"iconPath", iconPath},
                    {"symbol", symbol},
                    {"mono", mono}});
  };
  header("header:apps", "Captured apps");
  row(InspectorScope::all(), QStringLiteral("All traffic"), table_.allCount(), {}, QStringLiteral("list.bullet"),
      false);
  const InspectorSettings settings = environment_ ? environment_->inspectorSettings() : InspectorSettings{};
  InspectorSidebar::LatestEvent latest;
  if (environment_) {
    latest = [environment = environment_](const AppMatcher& matcher) -> std::optional<AppIdentity> {
      if (!environment) return std::nullopt;
      return environment->latestEvent(matcher);
    };
  }
  for (const InspectorSidebar::Count& app : table_.tally().appCounts(settings.apps, latest)) {
    row(InspectorScope::app(app.id), QString::fromStdString(app.title), app.count, QString::fromStdString(app.path), {},
        false);
  }
  const std::vector<InspectorSidebar::Count> hosts = table_.tally().hostCounts();
  if (!hosts.empty()) {
    header("header:hosts", "Hosts");
    for (const InspectorSidebar::Count& host : hosts) {
      row(InspectorScope::host(host.id), QString::fromStdString(host.title), host.count, {}, {}, true);
    }
  }
  // Raw ports: one row per port of a raw session or of the settings' raw list.
  std::vector<InspectorRawPorts::Group> groups;
  if (environment_) {
    groups = InspectorRawPorts::groups(environment_->inspectorStore().rows(), settings.rawPorts);
  }
  if (!groups.empty()) {
    header("header:ports", "Other ports");
    for (const InspectorRawPorts::Group& group : groups) {
      row(InspectorScope::rawPort(group.port), QString::fromStdString(group.title()), group.sessions, {},
          QStringLiteral("server.rack"), false);
    }
  }
  return rows;
}

QVariantMap RequestsWorkspaceModel::computeTexts() const {
  using namespace RequestsTexts;
  QVariantMap t;
  const InspectorStore* store = environment_ ? &environment_->inspectorStore() : nullptr;
  const bool paused = store && store->isPaused();
  const bool capturing = environment_ && environment_->isInspectorActive();
  const InspectorSettings settings = environment_ ? environment_->inspectorSettings() : InspectorSettings{};

  const Banner shownBanner = banner(!store || store->isReachable(), store && store->missedSome());
  t["bannerKind"] = static_cast<int>(shownBanner);
  t["bannerText"] = q(bannerText(shownBanner));
  t["bannerTone"] = QVariant::fromValue(bannerTone(shownBanner));
  t["bannerSymbol"] =
      shownBanner == Banner::unreachable ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("info.circle");

  t["filterLabel"] = QStringLiteral("Filter");
  t["filterPlaceholder"] = QStringLiteral("host:api status:>=400 OR app:curl");
  t["filterHelp"] = QStringLiteral(
      "Free text matches host, path and app. host:, app:, path:, method:, type:, status: (404, >=400, 4xx, sealed). "
      "Terms are ANDed; OR starts another group; a leading - negates. Ctrl F to focus, Escape to clear.");
  t["filterActive"] = !filterText_.isEmpty();
  t["filterCount"] = q(filterCount(table_.shownCount(), table_.scopedCount()));
  t["clearFilterLabel"] = QStringLiteral("Clear filter");
  t["findLabel"] = QStringLiteral("Find");

  const std::optional<EmptyState> empty = emptyState(table_.shownCount() == 0, table_.allCount() == 0, capturing);
  t["emptyVisible"] = empty.has_value();
  t["emptyTitle"] = empty ? QString::fromStdString(empty->title) : QString();
  t["emptyDescription"] = empty ? QString::fromStdString(empty->description) : QString();
  t["emptySymbol"] = QStringLiteral("doc.text.magnifyingglass");

  t["capturing"] = capturing;
  // While capturing, the mark and its label are amber.
  t["captureMarkTone"] = QVariant::fromValue(capturing ? Tone::AmberMark : Tone::Secondary);
  t["captureLabelTone"] = QVariant::fromValue(capturing ? Tone::Amber : Tone::Secondary);
  t["captureLabel"] = q(captureLabel(capturing, static_cast<std::int64_t>(settings.apps.size())));
  t["pausedText"] = q(pausedText(paused, store ? store->pendingWhilePaused() : 0));
  if (capturing) {
    QStringList names;
    for (const std::string& name : environment_->inspectorAppChoices()) names.push_back(QString::fromStdString(name));
    t["captureHelp"] = QLocale().createSeparatedList(names);
  } else {
    t["captureHelp"] = QStringLiteral("Inspector is off. Open Set Up to pick apps and start.");
  }
  t["paused"] = paused;
  t["pauseLabel"] = paused ? QStringLiteral("Resume") : QStringLiteral("Pause");
  t["pauseSymbol"] = paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
  t["pauseHelp"] =
      paused ? QStringLiteral("Resume updating the table") : QStringLiteral("Stop updating the table; capture goes on");
  t["clearLabel"] = QStringLiteral("Clear");
  t["clearHelp"] = QStringLiteral("Hide everything captured so far, in this window only");
  t["setupLabel"] = QStringLiteral("Set Up");
  t["setupHelp"] = QStringLiteral("Apps, certificate and exclusions");

  t["statusSummary"] =
      q(requestSummary(table_.shownCount(), grouped(table_.shownCount()).toStdString(), table_.shownBytes()));
  const std::optional<CAStatus> ca = store ? store->ca() : std::nullopt;
  t["certificateText"] = q(certificateText(ca));
  t["certificateMuted"] = certificateMuted(ca);
  t["certificateTone"] = QVariant::fromValue(certificateMuted(ca) ? Tone::Secondary : Tone::Amber);
  t["unsecureVisible"] = settings.unsecure;
  t["unsecureText"] = QStringLiteral("UNSECURE: banking and other built in exclusions are decrypted");
  t["exclusionText"] = q(exclusionText(exclusionCount(settings)));
  t["recordingText"] = QStringLiteral("Recording to memory only");

  return t;
}

}  // namespace corvane
