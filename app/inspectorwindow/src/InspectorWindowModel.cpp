#include "corvane/app/inspectorwindow/InspectorWindowModel.hpp"

#include "corvane/app/inspectorwindow/InspectorCommands.hpp"
#include "corvane/app/inspectorwindow/PendingViews.hpp"

namespace corvane {
namespace {

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

InspectorWindowModel::InspectorWindowModel(Parts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      composer_(std::make_unique<InspectorComposerTabModel>(parts_.composer)),
      flows_(std::make_unique<InspectorFlowsTabModel>(parts_.composer)),
      agents_(std::make_unique<InspectorAgentsTabModel>()) {
  if (parts_.defaults) tab_ = storedInspectorTab(parts_.defaults->stringValue(inspectorTabKey));
}

InspectorWindowModel::~InspectorWindowModel() {
  // A viewer that goes away with the window still open must not leave the store polling.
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
QString InspectorWindowModel::pendingLine() const { return qText(pendingViewLine); }

void InspectorWindowModel::selectTab(InspectorTab tab) {
  if (parts_.defaults) (void)parts_.defaults->setString(inspectorTabKey, inspectorTabName(tab));
  show(tab);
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
    // Another view, or another run, may have chosen a tab meanwhile.
    if (parts_.defaults) show(storedInspectorTab(parts_.defaults->stringValue(inspectorTabKey)));
    if (parts_.startViewing) parts_.startViewing();
  } else {
    if (tab_ == InspectorTab::composer) composer_->closeSheet();
    if (parts_.stopViewing) parts_.stopViewing();
  }
  if (parts_.visibilityChanged) parts_.visibilityChanged(visible);
  Q_EMIT visibleChanged();
  if (visible) tabShown();
}

}  // namespace corvane
