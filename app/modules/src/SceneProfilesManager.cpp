#include "corvane/app/modules/SceneProfilesManager.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvane {

std::string trimmedName(const std::string& name) {
  constexpr const char* blanks = " \t\n\r\v\f";
  const auto first = name.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  const auto last = name.find_last_not_of(blanks);
  return name.substr(first, last - first + 1);
}

SceneProfilesManager::SceneProfilesManager(FilterSettingsState* rules, ModuleManager* modules, SceneProfilesStore store,
                                           bool demo, QObject* parent)
    : QObject(parent), rules_(rules), modules_(modules), store_(std::move(store)), demo_(demo) {
  if (auto state = store_.load()) {
    profiles_ = std::move(state->profiles);
  } else {
    profiles_ = SceneProfile::defaults();
  }
  if (rules_) connect(rules_, &FilterSettingsState::settingsChanged, this, &SceneProfilesManager::setUpChanged);
  if (modules_) connect(modules_, &ModuleManager::activationsChanged, this, &SceneProfilesManager::setUpChanged);
}

void SceneProfilesManager::setProfiles(std::vector<SceneProfile> profiles) {
  if (profiles == profiles_) return;
  profiles_ = std::move(profiles);
  Q_EMIT profilesChanged();
}

void SceneProfilesManager::save() {
  if (demo_) return;
  (void)store_.save(SceneProfilesState{profiles_});
}

const SceneProfile* SceneProfilesManager::profile(const Uuid& id) const {
  for (const SceneProfile& p : profiles_) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

std::optional<SceneProfile> SceneProfilesManager::activeProfile() const {
  if (!rules_ || !modules_) return std::nullopt;
  const FilterSettings& now = rules_->settings();
  const ModuleActivations& activations = modules_->activations();
  for (const SceneProfile& p : profiles_) {
    const auto [settings, after] = p.outcome(activations);
    if (agreeOnAppliedSettings(settings, now) && after.enabled == activations.enabled) return p;
  }
  return std::nullopt;
}

ProfileOutline SceneProfilesManager::nowOutline() const {
  if (!rules_ || !modules_) return {};
  return ProfileOutline::of(rules_->settings(), modules_->activations());
}

std::vector<std::string> SceneProfilesManager::changes(const SceneProfile& profile) const {
  if (!modules_) return {};
  const auto [settings, after] = profile.outcome(modules_->activations());
  return nowOutline().changes(ProfileOutline::of(settings, after));
}

std::set<ProfileColumn> SceneProfilesManager::differingColumns(const SceneProfile& profile) const {
  if (!modules_) return {};
  const auto [settings, after] = profile.outcome(modules_->activations());
  return nowOutline().differingColumns(ProfileOutline::of(settings, after));
}

std::vector<ModuleID> SceneProfilesManager::missingModules(const SceneProfile& profile) const {
  std::vector<ModuleID> missing;
  for (ModuleID id : profile.enabledModules) {
    if (!modules_ || !modules_->isInstalled(id)) missing.push_back(id);
  }
  std::sort(missing.begin(), missing.end(), [](ModuleID a, ModuleID b) { return rawValue(a) < rawValue(b); });
  return missing;
}

void SceneProfilesManager::apply(const Uuid& id) {
  const SceneProfile* found = profile(id);
  if (!found || !rules_ || !modules_) return;
  const auto [outcome, after] = found->outcome(modules_->activations());
  std::vector<std::pair<ModuleID, bool>> switches;
  for (ModuleID m : allModuleIDs) {
    if (!modules_->isInstalled(m)) continue;
    if (modules_->isOn(m) != after.isEnabled(m)) switches.emplace_back(m, after.isEnabled(m));
  }
  FilterSettings settings = rules_->settings();
  modules_->setEnabledQuietly(switches, settings);
  // The module switches may have changed other fields (the kill switch's): start from them.
  FilterSettings current = rules_->settings();
  current.blockTrackers = settings.blockTrackers;
  current.blockInbound = settings.blockInbound;
  current.defaultVerdict = outcome.defaultVerdict;
  current.travelMode = outcome.travelMode;
  // The rules client's own floors, so the profile counts as in effect exactly when it could be.
  current.promptTimeout = std::isfinite(outcome.promptTimeout)
                              ? std::max(outcome.promptTimeout, FilterSettingsState::minimumPromptTimeout)
                              : current.promptTimeout;
  current.reAskInterval = std::isfinite(outcome.reAskInterval)
                              ? std::max(outcome.reAskInterval, FilterSettingsState::minimumReAskInterval)
                              : current.reAskInterval;
  current.measureTraffic = outcome.measureTraffic;
  rules_->updateSettings(current);
}

SceneProfile SceneProfilesManager::saveCurrent(const std::string& name, const std::string& symbol) {
  std::string trimmed = trimmedName(name);
  if (trimmed.empty()) trimmed = "Profile " + std::to_string(profiles_.size() + 1);
  const FilterSettings settings = rules_ ? rules_->settings() : FilterSettings{};
  const ModuleActivations activations = modules_ ? modules_->activations() : ModuleActivations{};
  SceneProfile made = SceneProfile::captured(std::move(trimmed), symbol, settings, activations);
  std::vector<SceneProfile> changed = profiles_;
  changed.push_back(made);
  setProfiles(std::move(changed));
  save();
  return made;
}

void SceneProfilesManager::overwrite(const Uuid& id) {
  auto it = std::find_if(profiles_.begin(), profiles_.end(), [&](const SceneProfile& p) { return p.id == id; });
  if (it == profiles_.end()) return;
  const SceneProfile captured =
      SceneProfile::captured(it->name, it->symbol, rules_ ? rules_->settings() : FilterSettings{},
                             modules_ ? modules_->activations() : ModuleActivations{});
  std::vector<SceneProfile> changed = profiles_;
  SceneProfile& target = changed[static_cast<std::size_t>(it - profiles_.begin())];
  target.settings = captured.settings;
  target.enabledModules = captured.enabledModules;
  setProfiles(std::move(changed));
  save();
}

void SceneProfilesManager::rename(const Uuid& id, const std::string& name) {
  auto it = std::find_if(profiles_.begin(), profiles_.end(), [&](const SceneProfile& p) { return p.id == id; });
  if (it == profiles_.end()) return;
  std::string trimmed = trimmedName(name);
  if (trimmed.empty()) return;
  std::vector<SceneProfile> changed = profiles_;
  changed[static_cast<std::size_t>(it - profiles_.begin())].name = std::move(trimmed);
  setProfiles(std::move(changed));
  save();
}

void SceneProfilesManager::setSymbol(const Uuid& id, const std::string& symbol) {
  auto it = std::find_if(profiles_.begin(), profiles_.end(), [&](const SceneProfile& p) { return p.id == id; });
  if (it == profiles_.end() || it->symbol == symbol) return;
  std::vector<SceneProfile> changed = profiles_;
  changed[static_cast<std::size_t>(it - profiles_.begin())].symbol = symbol;
  setProfiles(std::move(changed));
  save();
}

void SceneProfilesManager::remove(const Uuid& id) {
  std::vector<SceneProfile> changed = profiles_;
  std::erase_if(changed, [&](const SceneProfile& p) { return p.id == id; });
  setProfiles(std::move(changed));
  save();
}

void SceneProfilesManager::restoreDefaults() {
  setProfiles(SceneProfile::defaults());
  save();
}

}  // namespace corvane
