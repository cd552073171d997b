#include "corvane/filter/ManagedPolicy.hpp"

#include <utility>

namespace corvane {

FilterSettings ManagedPolicy::forced(FilterSettings settings, const ManagedSettings& managed) {
  if (managed.defaultVerdict) settings.defaultVerdict = *managed.defaultVerdict;
  if (managed.crashResponse) settings.crashResponse = *managed.crashResponse;
  return settings;
}

ManagedPolicy::SettingsUpdate ManagedPolicy::judgeSettings(const FilterSettings& current,
                                                           const FilterSettings& proposed,
                                                           const ManagedSettings& managed) {
  if (managed.lockSettings) {
    // Sending the settings in force again changes nothing and is no attempt to change them.
    if (proposed == current) return {proposed, std::nullopt};
    return {std::nullopt, ManagedSettings::lockSettingsKey};
  }
  std::optional<std::string> held;
  if (managed.defaultVerdict && proposed.defaultVerdict != *managed.defaultVerdict) {
    held = ManagedSettings::defaultVerdictKey;
  } else if (managed.crashResponse && proposed.crashResponse != *managed.crashResponse) {
    held = ManagedSettings::crashResponseKey;
  }
  FilterSettings accepted = forced(proposed, managed);
  if (held && accepted == current) return {std::nullopt, std::move(held)};
  return {std::move(accepted), std::move(held)};
}

std::optional<std::string> ManagedPolicy::organizationRulesRefusal(const std::vector<Rule>& current,
                                                                   const std::vector<Rule>& proposed,
                                                                   const ManagedSettings& managed) {
  if (managed.rulesManaged) {
    if (proposed == managed.rules) return std::nullopt;
    return ManagedSettings::rulesKey;
  }
  if (managed.lockSettings && proposed != current) return ManagedSettings::lockSettingsKey;
  return std::nullopt;
}

std::optional<std::string> ManagedPolicy::keepsFilterOn(const ManagedSettings& managed, bool running) {
  if (managed.filterAlwaysOn) return ManagedSettings::filterAlwaysOnKey;
  // A locked switch is left as it is: a running filter stays on, one that is off is not turned on.
  if (managed.lockSettings && running) return ManagedSettings::lockSettingsKey;
  return std::nullopt;
}

std::size_t ManagedPolicy::forcedKeyCount(const ManagedSettings& managed) {
  return (managed.mode ? 1u : 0u) + (managed.filterAlwaysOn ? 1u : 0u) + (managed.defaultVerdict ? 1u : 0u) +
         (managed.crashResponse ? 1u : 0u) + (managed.lockSettings ? 1u : 0u) + (managed.rulesManaged ? 1u : 0u) +
         (managed.updateChecks ? 1u : 0u) + (managed.updateInstall ? 1u : 0u);
}

}  // namespace corvane
