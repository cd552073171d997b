#include "corvane/app/modules/ManagedSettingsCenter.hpp"

#include <string>
#include <utility>

namespace corvane {

ManagedSettingsCenter::ManagedSettingsCenter(RulesClient* rules, UserDefaultsPtr defaults,
                                             ManagedPreferences preferences, QObject* parent)
    : QObject(parent),
      rules_(rules),
      defaults_(std::move(defaults)),
      preferences_(std::move(preferences)),
      logger_("quillot.corvane", "managed") {}

ManagedSettingsCenter::~ManagedSettingsCenter() {
  if (rules_) rules_->removeSettingsObserver(this);
}

void ManagedSettingsCenter::apply(ManagedSettings settings) {
  if (settings == settings_) return;
  settings_ = std::move(settings);
  Q_EMIT settingsChanged();
}

void ManagedSettingsCenter::reapply(const FilterSettings& reported) {
  filterSettingsKnown_ = true;
  enforceFilterSettings(reported);
}

void ManagedSettingsCenter::enforce() {
  enforceMode();
  if (settings_.rulesManaged) enforceOrganizationRules(settings_.rules);
  if (filterSettingsKnown_ && rules_) enforceFilterSettings(rules_->settings());
}

void ManagedSettingsCenter::start() { started_ = true; }

void ManagedSettingsCenter::enforceMode() {
  if (!defaults_) return;
  const std::optional<std::string> stored = defaults_->stringValue(modeKey);
  if (settings_.mode) {
    if (!defaults_->contains(notedModeKey)) {
      // The user's own value, or null for none, so that it can be put back exactly.
      (void)defaults_->setValue(notedModeKey, stored ? json::Value(*stored) : json::Value(nullptr));
    }
    if (stored != settings_.mode) {
      (void)defaults_->setString(modeKey, *settings_.mode);
      Q_EMIT interfaceModeWritten();
    }
    return;
  }
  const std::optional<json::Value> noted = defaults_->value(notedModeKey);
  if (!noted) return;
  if (noted->is_string()) {
    (void)defaults_->setString(modeKey, noted->get<std::string>());
  } else {
    (void)defaults_->remove(modeKey);
  }
  (void)defaults_->remove(notedModeKey);
  Q_EMIT interfaceModeWritten();
}

void ManagedSettingsCenter::enforceFilterSettings(const FilterSettings& current) {
  if (!rules_) return;
  if (settings_.crashResponse && current.crashResponse != *settings_.crashResponse) {
    enforceCrashResponse(*settings_.crashResponse);
  }
  if (settings_.defaultVerdict && rules_->settings().defaultVerdict != *settings_.defaultVerdict) {
    FilterSettings changed = rules_->settings();
    changed.defaultVerdict = *settings_.defaultVerdict;
    rules_->updateSettings(changed);
  }
}

void ManagedSettingsCenter::enforceOrganizationRules(std::vector<Rule> rules) {
  if (!rules_) return;
  rules_->setOrganizationRules(std::move(rules));
  rules_->pushOrganizationRules();
}

void ManagedSettingsCenter::enforceCrashResponse(CrashResponse response) {
  if (!rules_) return;
  logger_.info("crash response set to " + std::string(text(response)) + " by managed preferences");
  rules_->applyManagedCrashResponse(response);
}

}  // namespace corvane
