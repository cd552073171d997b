#include "corvane/app/shell/AppNavigation.hpp"

#include <utility>

namespace corvane {

namespace {

template <class T, class Signal>
void store(AppNavigation* navigation, T& field, T value, Signal signal) {
  if (field == value) return;
  field = std::move(value);
  Q_EMIT(navigation->*signal)();
}

}  // namespace

void AppNavigation::setSelectedSection(AppSection section) {
  store(this, selectedSection_, section, &AppNavigation::selectedSectionChanged);
}
void AppNavigation::pickSection(AppSection section) {
  setSelectedSection(section);
  Q_EMIT sectionPicked();
}
void AppNavigation::setSettingsPane(SettingsPane pane) {
  store(this, settingsPane_, pane, &AppNavigation::settingsPaneChanged);
}
void AppNavigation::setConnectionsSearch(std::string text) {
  store(this, connectionsSearch_, std::move(text), &AppNavigation::connectionsSearchChanged);
}
void AppNavigation::setRulesSearch(std::string text) {
  store(this, rulesSearch_, std::move(text), &AppNavigation::rulesSearchChanged);
}
void AppNavigation::setLiveUpdatesPaused(bool paused) {
  store(this, liveUpdatesPaused_, paused, &AppNavigation::liveUpdatesPausedChanged);
}
void AppNavigation::setPendingConnectionsVerdict(std::optional<Verdict> verdict) {
  store(this, pendingConnectionsVerdict_, verdict, &AppNavigation::pendingConnectionsVerdictChanged);
}
void AppNavigation::setPendingRuleReveal(std::optional<Uuid> id) {
  store(this, pendingRuleReveal_, id, &AppNavigation::pendingRuleRevealChanged);
}
void AppNavigation::setPendingAppReveal(std::optional<std::string> key) {
  store(this, pendingAppReveal_, std::move(key), &AppNavigation::pendingAppRevealChanged);
}

void AppNavigation::showBlockedConnections() {
  setPendingConnectionsVerdict(Verdict::deny);
  setSelectedSection(AppSection::connections);
}

void AppNavigation::showApps(const AppIdentity& app) {
  std::string key = app.signingIdentifier ? "signed:" + *app.signingIdentifier + "|" + app.teamIdentifier.value_or("")
                                          : "path:" + app.path;
  setPendingAppReveal(std::move(key));
  setSelectedSection(AppSection::apps);
}

void AppNavigation::revealRule(const Uuid& id) {
  setPendingRuleReveal(id);
  setSelectedSection(AppSection::rules);
}

}  // namespace corvane
