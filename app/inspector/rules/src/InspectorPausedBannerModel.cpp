#include "corvane/app/inspector/rules/InspectorPausedBannerModel.hpp"

namespace corvane {

InspectorPausedBannerModel::InspectorPausedBannerModel(InspectorPauseParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {
  if (parts_.store)
    connect(parts_.store, &InspectorRulesStore::pausedChanged, this, &InspectorPausedBannerModel::changed);
}

QString InspectorPausedBannerModel::text() const {
  if (count() == 1) return QStringLiteral("A request is paused by a breakpoint and waits for you.");
  return QString::number(count()) + QStringLiteral(" requests are paused by breakpoints and wait for you.");
}

void InspectorPausedBannerModel::show() {
  if (parts_.showRules) parts_.showRules();
}

}  // namespace corvane
