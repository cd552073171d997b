#pragma once
// A rules environment of the tests' own: a rules client with a recording sender, a connection
// log, a manual clock, and the search, reveal, mode and style as plain fields.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/rules/RulesEnvironment.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane::testing {

// Records what the rules client sends; with `refusesSettings` it says the filter refused each
// settings change, as the filter's link does.
struct RecordingRulesLink final : RulesLink {
  explicit RecordingRulesLink(RulesClient& rules) : rules(rules) {}
  void sendRules(const std::vector<Rule>& sent) override { sentRules.push_back(sent); }
  void sendSettings(const FilterSettings& sent) override {
    sentSettings.push_back(sent);
    if (refusesSettings) rules.reportSettingsNotApplied("The filter refused the change.");
  }
  void sendInspectorSettings(const FilterSettings&) override {}
  void sendOrganizationRules(const std::vector<Rule>&) override {}
  void addSessionRule(const Rule&, std::function<void(bool)> done) override {
    if (done) done(true);
  }

  RulesClient& rules;
  std::vector<std::vector<Rule>> sentRules;
  std::vector<FilterSettings> sentSettings;
  bool refusesSettings = false;
};

class FakeRulesEnvironment : public RulesEnvironment {
 public:
  FakeRulesEnvironment()
      : clock(std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000))),
        scheduler(std::make_shared<ManualScheduler>(clock)),
        defaults(std::make_shared<UserDefaults>(folder.path() / "defaults.json", clock)),
        rules(scheduler, clock, defaults),
        link(std::make_shared<RecordingRulesLink>(rules)),
        sentRules(link->sentRules),
        sentSettings(link->sentSettings) {
    rules.setLink(link);
  }

  RulesState& rulesState() override { return rules.rulesState(); }
  FilterSettingsState& filterSettings() override { return rules.filterSettings(); }
  OrganizationRulesState& organization() override { return rules.organizationRulesState(); }
  ConnectionLog& connectionLog() override { return log; }
  Date now() const override { return clock->now(); }
  bool isDemo() const override { return demo; }
  bool demoOpensEditor() const override { return demoEditor; }
  bool rulesManaged() const override { return managed; }
  void setRulesManaged(bool value) {
    managed = value;
    Q_EMIT rulesManagedChanged();
  }
  std::string rulesSearch() const override { return search; }
  void setRulesSearch(std::string text) override {
    if (search == text) return;
    search = std::move(text);
    Q_EMIT rulesSearchChanged();
  }
  std::optional<Uuid> pendingRuleReveal() const override { return reveal; }
  void setPendingRuleReveal(std::optional<Uuid> id) override {
    if (reveal == id) return;
    reveal = id;
    Q_EMIT pendingRuleRevealChanged();
  }
  bool isGeekMode() const override { return geek; }
  void switchToGeekMode() override {
    if (geek) return;
    geek = true;
    Q_EMIT modeChanged();
  }
  bool isGlowStyle() const override { return glow; }
  std::optional<std::filesystem::path> chooseExportFile() override {
    ++exportPanels;
    return exportFile;
  }
  std::optional<std::filesystem::path> chooseImportFile() override {
    ++importPanels;
    return importFile;
  }
  RootModelLink* bannerLink() override { return nullptr; }

  Rule addRule(AppMatcher app, Verdict action, std::optional<HostMatcher> host = {},
               std::optional<std::uint16_t> port = {}, double age = 1000) {
    Rule rule;
    rule.id = Uuid::random();
    rule.app = std::move(app);
    rule.action = action;
    rule.host = std::move(host);
    rule.port = port;
    rule.createdAt = now() - age;
    std::vector<Rule> list = rules.rules();
    list.push_back(rule);
    rules.receiveRules(list);
    return rule;
  }

  FlowEvent logFlow(std::string identifier, std::string host, std::uint16_t port,
                    TransportProtocol transport = TransportProtocol::tcp, std::optional<std::string> team = {}) {
    FlowEvent event;
    event.id = Uuid::random();
    event.date = now();
    event.app.signingIdentifier = identifier;
    event.app.teamIdentifier = std::move(team);
    // Named by its file: a folder named like a bundle names nothing.
    const std::string name = identifier.substr(identifier.rfind('.') + 1);
    event.app.path = "/Applications/" + name + ".app/Contents/MacOS/" + name;
    event.remote.address = "198.51.100.9";
    if (!host.empty()) event.remote.hostname = host;
    event.remote.port = port;
    event.transport = transport;
    log.append(event);
    return event;
  }

  TempFolder folder;
  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<ManualScheduler> scheduler;
  UserDefaultsPtr defaults;
  RulesClient rules;
  std::shared_ptr<RecordingRulesLink> link;
  std::vector<std::vector<Rule>>& sentRules;
  std::vector<FilterSettings>& sentSettings;
  ConnectionLog log;
  std::string search;
  std::optional<Uuid> reveal;
  bool geek = false;
  bool glow = false;
  bool demo = false;
  bool demoEditor = false;
  bool managed = false;
  // What the save and open panels answer (none: cancelled), and how often each was shown.
  std::optional<std::filesystem::path> exportFile;
  std::optional<std::filesystem::path> importFile;
  int exportPanels = 0;
  int importPanels = 0;
};

// A rule made 1 000 s before the tests' fixed moment, with a fresh id.
inline Rule rule(AppMatcher app, Verdict action, std::optional<HostMatcher> host = {},
                 std::optional<std::uint16_t> port = {}) {
  Rule r;
  r.id = Uuid::random();
  r.app = std::move(app);
  r.action = action;
  r.host = std::move(host);
  r.port = port;
  r.createdAt = Date::fromUnix(1'800'000'000) - 1000;
  return r;
}

}  // namespace corvane::testing
