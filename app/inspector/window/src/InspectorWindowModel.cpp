#include "corvane/app/inspector/window/InspectorWindowModel.hpp"

#include "corvane/app/inspector/window/InspectorCommands.hpp"
#include "corvane/app/inspector/window/PendingViews.hpp"

namespace corvane {
namespace {

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

InspectorWindowModel::InspectorWindowModel(Parts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      composer_(std::make_unique<InspectorComposerTabModel>(parts_.composer, parts_.defaults)),
      flows_(std::make_unique<InspectorFlowsTabModel>(parts_.composer)),
      agents_(std::make_unique<InspectorAgentsTabModel>()) {
  if (parts_.defaults) tab_ = storedInspectorTab(parts_.defaults->stringValue(inspectorTabKey));
  // A flow step's "Open in Composer" shows its request in the Composer tab.
  flows_->flowEditor()->setShowComposer([this] { selectTab(InspectorTab::composer); });
}

InspectorWindowModel::~InspectorWindowModel() {
  // A viewer that goes away with the window still open must not leave the store polling.
  dropTabModels(false);
  stopRules(false);
  if (visible_ && parts_.stopViewing) parts_.stopViewing();
}

QString InspectorWindowModel::windowTitle() const { return qText(inspectorWindowTitle); }
int InspectorWindowModel::defaultWidth() const { return inspectorWindowWidth; }
int InspectorWindowModel::defaultHeight() const { return inspectorWindowHeight; }
int InspectorWindowModel::minimumWidth() const { return inspectorWindowMinimumWidth; }
int InspectorWindowModel::minimumHeight() const { return inspectorWindowMinimumHeight; }
QString InspectorWindowModel::openShortcut() const { return qText(openInspectorShortcut); }

QVariantList InspectorWindowModel::tabs() const {
  QVariantList out;
  for (const InspectorTab tab : inspectorTabs()) {
    out.append(QVariantMap{{QStringLiteral("value"), qText(inspectorTabName(tab))},
                           {QStringLiteral("title"), QString::fromStdString(inspectorTabTitle(tab, paused_))}});
  }
  return out;
}

QString InspectorWindowModel::selectedTabName() const { return qText(inspectorTabName(tab_)); }
QString InspectorWindowModel::selectedTabTitle() const { return qText(inspectorTabTitle(tab_)); }

InspectorWindowModel::TabView InspectorWindowModel::viewFor(InspectorTab tab, bool hasModel) {
  if (!hasModel) return PlaceholderView;
  switch (tab) {
    case InspectorTab::requests: return RequestsView;
    case InspectorTab::agents: return AgentsView;
    case InspectorTab::streams: return StreamsView;
    case InspectorTab::rules: return RulesView;
    case InspectorTab::composer: return ComposerView;
    case InspectorTab::flows: return FlowsView;
  }
  return PlaceholderView;
}

InspectorWindowModel::TabView InspectorWindowModel::tabView() const {
  const QObject* model = nullptr;
  switch (tab_) {
    case InspectorTab::requests: model = requestsTab(); break;
    case InspectorTab::agents: model = agentsTab(); break;
    case InspectorTab::streams: model = streamsTab(); break;
    case InspectorTab::rules: model = rulesTab(); break;
    case InspectorTab::composer: model = composerTab(); break;
    case InspectorTab::flows: model = flowsTab(); break;
  }
  return viewFor(tab_, model != nullptr);
}
QString InspectorWindowModel::pendingLine() const { return qText(pendingViewLine); }

void InspectorWindowModel::selectTab(InspectorTab tab) {
  if (parts_.defaults) (void)parts_.defaults->setString(inspectorTabKey, inspectorTabName(tab));
  show(tab);
}

bool InspectorWindowModel::openInComposer(const InspectorSession& session) {
  if (!parts_.composer || !parts_.composer->openCapture(session)) return false;
  selectTab(InspectorTab::composer);
  return true;
}

void InspectorWindowModel::selectTabNamed(const QString& name) {
  if (const std::optional<InspectorTab> tab = inspectorTabNamed(name.toStdString())) selectTab(*tab);
}

void InspectorWindowModel::setPausedCount(std::size_t count) {
  if (count == paused_) return;
  const bool banner = showsPausedBanner();
  paused_ = count;
  Q_EMIT pausedCountChanged();
  Q_EMIT tabsChanged();
  if (banner != showsPausedBanner()) Q_EMIT pausedBannerChanged();
}

void InspectorWindowModel::show(InspectorTab tab) {
  if (tab == tab_) return;
  const bool banner = showsPausedBanner();
  // The Composer tab's sheet belongs to the tab while it is shown.
  if (tab_ == InspectorTab::composer) composer_->closeSheet();
  tab_ = tab;
  remakeTabModel();
  Q_EMIT tabViewChanged();
  Q_EMIT selectedTabChanged();
  if (banner != showsPausedBanner()) Q_EMIT pausedBannerChanged();
  tabShown();
}

void InspectorWindowModel::tabShown() {
  if (!visible_) return;
  if (tab_ == InspectorTab::composer) composer_->appeared();
  if (tab_ == InspectorTab::flows) flows_->appeared();
}

void InspectorWindowModel::setVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (visible) {
    if (parts_.startViewing) parts_.startViewing();
    startRules();
    // Another view, or another run, may have chosen a tab meanwhile.
    const InspectorTab stored =
        parts_.defaults ? storedInspectorTab(parts_.defaults->stringValue(inspectorTabKey)) : tab_;
    if (stored == tab_) remakeTabModel();
    show(stored);
  } else {
    if (tab_ == InspectorTab::composer) composer_->closeSheet();
    dropTabModels(true);
    stopRules(true);
    if (parts_.stopViewing) parts_.stopViewing();
  }
  if (parts_.visibilityChanged) parts_.visibilityChanged(visible);
  Q_EMIT visibleChanged();
  if (visible) tabShown();
}

namespace {

// The views let go of a model first (their Loader drops its item later in this turn), so the
// model goes after them.
void release(std::unique_ptr<QObject> object, bool later) {
  if (object && later) object.release()->deleteLater();
}

}  // namespace

void InspectorWindowModel::dropTabModels(bool later) {
  if (!requests_ && !streams_ && !rulesTab_) return;
  std::unique_ptr<QObject> requests(requests_.release()), streams(streams_.release()), rules(rulesTab_.release());
  Q_EMIT tabViewChanged();
  Q_EMIT tabModelsChanged();
  release(std::move(requests), later);
  release(std::move(streams), later);
  release(std::move(rules), later);
}

void InspectorWindowModel::remakeTabModel() {
  dropTabModels(true);
  if (!visible_) return;
  if (tab_ == InspectorTab::requests && parts_.requests) {
    RequestsWorkspaceParts requests = parts_.requests();
    if (parts_.composer) requests.openInComposer = [this](const InspectorSession& session) { openInComposer(session); };
    requests_ = std::make_unique<RequestsWorkspaceModel>(std::move(requests));
  } else if (tab_ == InspectorTab::streams && parts_.streams) {
    streams_ = std::make_unique<StreamsTabViewModel>(parts_.streams());
  } else if (tab_ == InspectorTab::rules && rulesStore_ && parts_.pause) {
    rulesTab_ = std::make_unique<InspectorRulesTabModel>(pauseParts());
  } else {
    return;
  }
  Q_EMIT tabViewChanged();
  Q_EMIT tabModelsChanged();
}

InspectorPauseParts InspectorWindowModel::pauseParts() {
  InspectorPauseParts out = parts_.pause ? parts_.pause() : InspectorPauseParts{};
  out.store = rulesStore_.get();
  out.showRules = [this] { showRules(); };
  return out;
}

void InspectorWindowModel::startRules() {
  if (!parts_.rulesLink || rulesStore_) return;
  // A window that comes again starts with nothing held until the filter's first answer.
  rulesStore_ = std::make_unique<InspectorRulesStore>(parts_.mainThread);
  connect(rulesStore_.get(), &InspectorRulesStore::pausedChanged, this,
          [this] { setPausedCount(rulesStore_ ? static_cast<std::size_t>(rulesStore_->pausedCount()) : 0); });
  if (parts_.pause) banner_ = std::make_unique<InspectorPausedBannerModel>(pauseParts());
  rulesStore_->start(parts_.rulesLink);
  Q_EMIT tabViewChanged();
  Q_EMIT tabModelsChanged();
}

void InspectorWindowModel::stopRules(bool later) {
  if (!rulesStore_) return;
  rulesStore_->stop();
  std::unique_ptr<QObject> banner(banner_.release());
  std::unique_ptr<QObject> store(rulesStore_.release());
  setPausedCount(0);
  Q_EMIT tabViewChanged();
  Q_EMIT tabModelsChanged();
  // After the tabs that read it, which went the same way.
  release(std::move(banner), later);
  release(std::move(store), later);
}

}  // namespace corvane
