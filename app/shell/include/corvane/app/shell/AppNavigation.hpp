#pragma once
// Where the user is in the application: the section and settings pane shown, the searches, the
// live-updates pause, and the values a navigation request leaves for its destination (a verdict
// filter for the connections, a rule or a program to reveal). Main thread only; each property
// notifies only when it gets a different value.

#include <QObject>
#include <optional>
#include <string>

#include "corvane/app/shell/AppSection.hpp"
#include "corvane/app/shell/SettingsPane.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

class AppNavigation : public QObject {
  Q_OBJECT

 public:
  explicit AppNavigation(QObject* parent = nullptr) : QObject(parent) {}

  AppSection selectedSection() const { return selectedSection_; }
  void setSelectedSection(AppSection section);
  // The user picked a section (a sidebar row or its View menu key): selected, and `sectionPicked`
  // said even when it already was, since the pick asks to see it.
  void pickSection(AppSection section);
  SettingsPane settingsPane() const { return settingsPane_; }
  void setSettingsPane(SettingsPane pane);
  const std::string& connectionsSearch() const { return connectionsSearch_; }
  void setConnectionsSearch(std::string text);
  const std::string& rulesSearch() const { return rulesSearch_; }
  void setRulesSearch(std::string text);
  bool liveUpdatesPaused() const { return liveUpdatesPaused_; }
  void setLiveUpdatesPaused(bool paused);
  const std::optional<Verdict>& pendingConnectionsVerdict() const { return pendingConnectionsVerdict_; }
  void setPendingConnectionsVerdict(std::optional<Verdict> verdict);
  const std::optional<Uuid>& pendingRuleReveal() const { return pendingRuleReveal_; }
  void setPendingRuleReveal(std::optional<Uuid> id);
  const std::optional<std::string>& pendingAppReveal() const { return pendingAppReveal_; }
  void setPendingAppReveal(std::optional<std::string> key);

  // Navigation requests: the pending value first, then the section (assigned only when it differs),
  // so the destination finds the value whether it comes on screen or is already shown.
  void showBlockedConnections();
  void showApps(const AppIdentity& app);
  void revealRule(const Uuid& id);

 Q_SIGNALS:
  void selectedSectionChanged();
  void sectionPicked();
  void settingsPaneChanged();
  void connectionsSearchChanged();
  void rulesSearchChanged();
  void liveUpdatesPausedChanged();
  void pendingConnectionsVerdictChanged();
  void pendingRuleRevealChanged();
  void pendingAppRevealChanged();

 private:
  AppSection selectedSection_ = AppSection::overview;
  SettingsPane settingsPane_ = SettingsPane::general;
  std::string connectionsSearch_;
  std::string rulesSearch_;
  bool liveUpdatesPaused_ = false;
  std::optional<Verdict> pendingConnectionsVerdict_;
  std::optional<Uuid> pendingRuleReveal_;
  std::optional<std::string> pendingAppReveal_;
};

}  // namespace corvane
