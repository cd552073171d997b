#include "corvane/app/rules/DefaultVerdictModel.hpp"

namespace corvane {

DefaultVerdictModel::DefaultVerdictModel(FilterSettingsState* rules, QObject* parent) : QObject(parent), rules_(rules) {
  if (rules_) connect(rules_, &FilterSettingsState::settingsChanged, this, &DefaultVerdictModel::changed);
}

bool DefaultVerdictModel::restricted() const { return rules_ && rules_->isNetworkRestricted(); }

int DefaultVerdictModel::selection() const {
  if (!rules_) return static_cast<int>(Verdict::ask);
  return static_cast<int>(restricted() ? Verdict::deny : rules_->settings().defaultVerdict);
}

QString DefaultVerdictModel::help() const {
  if (rules_ && rules_->settings().networkLock) return QStringLiteral("Network Lock cuts everything.");
  if (rules_ && rules_->settings().travelMode) return QStringLiteral("Travel Mode forces Deny.");
  return QStringLiteral("Applies when no rule matches.");
}

void DefaultVerdictModel::choose(int verdict) {
  if (!rules_ || restricted() || verdict < 0 || verdict > 2) return;
  FilterSettings copy = rules_->settings();
  copy.defaultVerdict = static_cast<Verdict>(verdict);
  rules_->updateSettings(copy);
}

}  // namespace corvane
