#pragma once
// An Apps section environment of the tests' own, over the rules views' test environment (a rules
// client with a recording sender, a log, a manual clock): the reveal request, the mode, the demo
// text and the revealed rules as plain fields; a program's rules and app-wide verdict read from
// the rules client's list.

#include <optional>
#include <string>
#include <vector>

#include "RulesTestSupport.hpp"
#include "corvane/app/appsview/AppsEnvironment.hpp"
#include "corvane/shared/rules/PromptRule.hpp"

namespace corvane::testing {

class FakeAppsEnvironment : public AppsEnvironment {
 public:
  ConnectionLog& connectionLog() override { return base.log; }
  RulesState& rulesState() override { return base.rules.rulesState(); }
  FilterSettingsState& filterSettings() override { return base.rules.filterSettings(); }
  RulesEnvironment* rulesEnvironment() override { return &base; }
  Date now() const override { return base.now(); }
  bool isDemo() const override { return demo; }
  std::optional<std::string> demoAppName() const override { return demo ? demoName : std::nullopt; }

  std::vector<Rule> rulesFor(const AppIdentity& app) const override {
    std::vector<Rule> matching;
    for (const Rule& rule : base.rules.rules()) {
      if (rule.app.matches(app)) matching.push_back(rule);
    }
    return matching;
  }
  std::optional<Verdict> appVerdict(const AppIdentity& app) const override {
    for (const Rule& rule : base.rules.rules()) {
      if (isAppWide(rule, app) && rule.enabled) return rule.action;
    }
    return std::nullopt;
  }
  void setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app) override {
    std::vector<Rule> kept;
    for (const Rule& rule : base.rules.rules()) {
      if (!isAppWide(rule, app)) kept.push_back(rule);
    }
    if (verdict) {
      Rule added = testing::rule(programMatcher(app), *verdict);
      kept.push_back(added);
    }
    base.rules.setRules(std::move(kept));
  }

  std::optional<std::string> pendingAppReveal() const override { return pending; }
  void setPendingAppReveal(std::optional<std::string> key) override {
    if (pending == key) return;
    pending = std::move(key);
    Q_EMIT pendingAppRevealChanged();
  }
  void revealRule(const Uuid& id) override { revealedRules.push_back(id); }
  AppDossierViewModel::Ports dossierPorts() const override { return dossier; }
  bool isGeekMode() const override { return geek; }
  bool isGlowStyle() const override { return false; }
  void setGeek(bool on) {
    geek = on;
    base.geek = on;
    Q_EMIT modeChanged();
  }

  // A flow of the program at `path` (signed when `identifier` is given) to `host` (or only the
  // address when empty), at the tests' moment less `age` seconds, from the process `pid`.
  FlowEvent logFlow(const std::string& path, const std::string& host, std::uint16_t port, Verdict verdict,
                    std::optional<std::string> identifier = std::nullopt,
                    std::optional<std::string> team = std::nullopt, double age = 0, std::int32_t pid = 0) {
    FlowEvent event;
    event.id = Uuid::random();
    event.pid = pid;
    event.date = now() - age;
    event.app.path = path;
    event.app.signingIdentifier = std::move(identifier);
    event.app.teamIdentifier = std::move(team);
    event.remote.address = "198.51.100.7";
    if (!host.empty()) event.remote.hostname = host;
    event.remote.port = port;
    event.verdict = verdict;
    base.log.append(event);
    return event;
  }
  void holdRules(std::vector<Rule> rules) { base.rules.receiveRules(std::move(rules)); }
  const std::vector<Rule>& rules() { return base.rules.rules(); }

  FakeRulesEnvironment base;
  std::optional<std::string> pending;
  std::vector<Uuid> revealedRules;
  // The dossier's ports; empty ones read this machine's files.
  AppDossierViewModel::Ports dossier;
  bool geek = false;
  bool demo = false;
  std::optional<std::string> demoName;

 private:
  static bool isAppWide(const Rule& rule, const AppIdentity& app) {
    return rule.app == programMatcher(app) && !rule.host && !rule.port && !rule.transport;
  }
};

}  // namespace corvane::testing
