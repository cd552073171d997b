#pragma once
// A connections environment over plain fields, recording what the views ask of the application.

#include <optional>
#include <string>
#include <vector>

#include "corvane/app/connections/ConnectionsEnvironment.hpp"

namespace corvane::testing {

class FakeConnectionsEnvironment : public ConnectionsEnvironment {
 public:
  ConnectionLog log{500};
  std::vector<Rule> userRules;
  std::vector<Rule> organization;
  std::vector<Rule> sessionRules;
  RuleToolSettings filterSettings;
  Date clock{5000};
  std::string search;
  std::optional<Verdict> pending;
  bool sessions = true;
  bool glowStyle = true;
  std::string optionalColumns;
  std::string arrangement;
  std::optional<std::filesystem::path> exportFile;
  std::vector<Uuid> revealed;
  std::vector<AppIdentity> shownApps;
  std::vector<Rule> edited;
  int setRulesCalls = 0;

  ConnectionLog& connectionLog() override { return log; }
  Date now() const override { return clock; }
  std::vector<Rule> rules() const override { return userRules; }
  RuleToolSettings settings() const override { return filterSettings; }
  TieredRuleEngine makeRuleEngine() const override {
    return corvane::makeRuleEngine(organization, userRules, filterSettings.engineSettings());
  }
  void setRules(std::vector<Rule> rules) override {
    ++setRulesCalls;
    userRules = std::move(rules);
    Q_EMIT rulesChanged();
  }
  bool canAddSessionRules() const override { return sessions; }
  void addSessionRule(const Rule& rule) override { sessionRules.push_back(rule); }
  std::string connectionsSearch() const override { return search; }
  void setConnectionsSearch(std::string text) override {
    if (text == search) return;
    search = std::move(text);
    Q_EMIT connectionsSearchChanged();
  }
  std::optional<Verdict> pendingConnectionsVerdict() const override { return pending; }
  void setPendingConnectionsVerdict(std::optional<Verdict> verdict) override {
    if (verdict == pending) return;
    pending = verdict;
    Q_EMIT pendingConnectionsVerdictChanged();
  }
  std::optional<Verdict> appVerdict(const AppIdentity& app) const override {
    for (const Rule& rule : userRules) {
      if (rule.enabled && !rule.host && !rule.port && !rule.transport && rule.app.matches(app)) return rule.action;
    }
    return std::nullopt;
  }
  void setAppVerdict(std::optional<Verdict> verdict, const AppIdentity&) override {
    if (verdict) ++setRulesCalls;
  }
  void revealRule(const Uuid& id) override { revealed.push_back(id); }
  void showApps(const AppIdentity& app) override { shownApps.push_back(app); }
  void editNewRule(const Rule& rule) override { edited.push_back(rule); }
  bool isGeekMode() const override { return true; }
  bool isGlowStyle() const override { return glowStyle; }
  RootModelLink* rootLink() override { return nullptr; }
  std::string optionalColumnsText() const override { return optionalColumns; }
  void setOptionalColumnsText(const std::string& text) override { optionalColumns = text; }
  std::string columnArrangement() const override { return arrangement; }
  void setColumnArrangement(const std::string& text) override { arrangement = text; }
  std::optional<std::filesystem::path> chooseExportFile() override { return exportFile; }
};

}  // namespace corvane::testing
