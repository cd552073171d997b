#include "corvane/app/appsview/AppsViewModel.hpp"

#include "corvane/app/appsview/AppListRows.hpp"

namespace corvane {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

AppsViewModel::AppsViewModel(AppsEnvironment* environment, QObject* parent)
    : QObject(parent),
      environment_(environment),
      apps_(std::make_unique<KeyedMapRows>(QList<QByteArray>{"name", "path", "summary", "deniedText", "deniedHelp",
                                                             "verdict", "verdictHelp", "accessibleName", "selected"})) {
  coalesce_.setSingleShot(true);
  coalesce_.setInterval(0);
  connect(&coalesce_, &QTimer::timeout, this, &AppsViewModel::reevaluate);
  if (environment_) {
    connect(&environment_->connectionLog(), &ConnectionLog::eventsChanged, this, &AppsViewModel::schedule);
    connect(&environment_->rulesState(), &RulesState::rulesChanged, this, &AppsViewModel::schedule);
    connect(&environment_->filterSettings(), &FilterSettingsState::settingsChanged, this, &AppsViewModel::schedule);
    connect(environment_, &AppsEnvironment::modeChanged, this, [this] {
      if (onScreen_) reevaluate();
    });
    connect(environment_, &AppsEnvironment::styleChanged, this, &AppsViewModel::styleChanged);
    connect(environment_, &AppsEnvironment::pendingAppRevealChanged, this, &AppsViewModel::applyReveal);
  }
}

AppsViewModel::~AppsViewModel() = default;

QVariantMap AppsViewModel::texts() const {
  return {{QStringLiteral("searchPrompt"), QStringLiteral("App name or identifier")},
          {QStringLiteral("noAppsTitle"), QStringLiteral("No apps yet")},
          {QStringLiteral("noAppsDetail"), QStringLiteral("Apps appear here once they connect.")},
          {QStringLiteral("selectTitle"), QStringLiteral("Select an app")},
          {QStringLiteral("selectDetail"), QStringLiteral("Servers, rules and quick decisions show here.")}};
}

bool AppsViewModel::glow() const { return environment_ && environment_->isGlowStyle(); }

void AppsViewModel::schedule() {
  if (onScreen_ && !coalesce_.isActive()) coalesce_.start();
}

void AppsViewModel::flush() {
  if (coalesce_.isActive()) {
    coalesce_.stop();
    reevaluate();
  }
}

void AppsViewModel::reevaluate() {
  coalesce_.stop();
  if (!environment_) return;
  summaries_ = AppSummary::build(environment_->connectionLog().events());
  shown_ = appsMatching(summaries_, query_, environment_->programEntries());
  updateRows();
  updateDetail();
}

void AppsViewModel::updateRows() {
  const bool geek = environment_ && environment_->isGeekMode();
  const bool wasEmpty = apps_->count() == 0;
  std::vector<QVariantMap> rows;
  rows.reserve(shown_.size());
  for (const std::size_t index : shown_) {
    const AppSummary& app = summaries_[index];
    const AppListRow row =
        appListRow(app, environment_->appVerdict(app.identity), geek, environment_->programEntries());
    rows.push_back({{QStringLiteral("key"), qs(row.key)},
                    {QStringLiteral("name"), qs(row.name)},
                    {QStringLiteral("path"), qs(row.path)},
                    {QStringLiteral("summary"), qs(row.summary)},
                    {QStringLiteral("deniedText"), qs(row.deniedText)},
                    {QStringLiteral("deniedHelp"), qs(row.deniedHelp)},
                    {QStringLiteral("verdict"), row.verdict},
                    {QStringLiteral("verdictHelp"), qs(row.verdictHelp)},
                    {QStringLiteral("accessibleName"), qs(row.accessibleName)},
                    {QStringLiteral("selected"), selection_ == row.key}});
  }
  apps_->setRows(std::move(rows));
  if (wasEmpty != (apps_->count() == 0)) Q_EMIT listChanged();
}

void AppsViewModel::updateDetail() {
  const AppSummary* selected = nullptr;
  if (selection_) {
    for (const std::size_t index : shown_) {
      if (summaries_[index].id == *selection_) {
        selected = &summaries_[index];
        break;
      }
    }
  }
  if (!selected) {
    if (detail_) {
      detail_.release()->deleteLater();
      Q_EMIT detailChanged();
    }
    return;
  }
  if (detail_ && detail_->app().id == selected->id) {
    detail_->setApp(*selected);
    return;
  }
  // Another program: a new detail, its editor closed.
  if (detail_) detail_.release()->deleteLater();
  detail_ = std::make_unique<AppDetailModel>(environment_, *selected, onScreen_);
  Q_EMIT detailChanged();
}

void AppsViewModel::setSelection(std::optional<std::string> key) {
  if (selection_ == key) return;
  selection_ = std::move(key);
  updateRows();
  updateDetail();
  Q_EMIT selectionChanged();
  if (selection_) {
    const int index = apps_->indexOf(qs(*selection_));
    if (index >= 0) Q_EMIT scrollRequested(index);
  }
}

void AppsViewModel::appear() {
  onScreen_ = true;
  if (detail_) detail_->setShown(true);
  reevaluate();
  applyReveal();
  if (selection_ || !environment_) return;
  std::vector<std::string> keys, names;
  keys.reserve(shown_.size());
  names.reserve(shown_.size());
  for (const std::size_t index : shown_) {
    keys.push_back(summaries_[index].id);
    names.push_back(
        apps_->get(static_cast<int>(keys.size() - 1)).value(QStringLiteral("name")).toString().toStdString());
  }
  const std::optional<std::string> demoName = environment_->isDemo() ? environment_->demoAppName() : std::nullopt;
  setSelection(initialSelection(keys, names, demoName));
}

void AppsViewModel::disappear() {
  onScreen_ = false;
  coalesce_.stop();
  if (detail_) detail_->setShown(false);
}

void AppsViewModel::applyReveal() {
  // A hidden section takes the request when it appears.
  if (!environment_ || !onScreen_) return;
  const std::optional<std::string> pending = environment_->pendingAppReveal();
  if (!pending) return;
  environment_->setPendingAppReveal(std::nullopt);
  flush();
  bool present = false;
  for (const std::size_t index : shown_) present = present || summaries_[index].id == *pending;
  // A search never hides the program asked for.
  if (!present && !query_.empty()) setQuery(QString());
  setSelection(*pending);
}

void AppsViewModel::setQuery(const QString& text) {
  std::string next = text.toStdString();
  if (next == query_) return;
  query_ = std::move(next);
  Q_EMIT queryChanged();
  shown_ = appsMatching(summaries_, query_, environment_ ? environment_->programEntries() : nullptr);
  updateRows();
  updateDetail();
}

void AppsViewModel::select(const QString& key) { setSelection(key.toStdString()); }

void AppsViewModel::moveSelection(int delta) {
  if (shown_.empty()) return;
  std::vector<std::string> keys;
  keys.reserve(shown_.size());
  for (const std::size_t index : shown_) keys.push_back(summaries_[index].id);
  const std::optional<std::string> next = movedSelection(keys, selection_, delta);
  setSelection(next);
  // Also at an end, where the selection stays: the row comes into view.
  if (next) Q_EMIT scrollRequested(apps_->indexOf(qs(*next)));
}

}  // namespace corvane
