#pragma once
// An Overview environment of the tests' own: a real log, prompt centre (answers recorded) and
// throughput monitor (no feed; snapshots ingested by the test) on a manual clock and scheduler,
// with the protection state, switch, mode and every way out as plain fields.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InstalledDesktopEntry.hpp"
#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/overview/OverviewEnvironment.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane::testing {

class RecordingPromptLink : public PromptLink {
 public:
  void respond(const Uuid& id, const PromptDecision& decision) override { answers.emplace_back(id, decision); }
  std::vector<std::pair<Uuid, PromptDecision>> answers;
};

// Takes what the rules client sends; the client keeps it as the state the views read.
struct SilentRulesLink final : RulesLink {
  void sendRules(const std::vector<Rule>&) override {}
  void sendSettings(const FilterSettings&) override {}
  void sendInspectorSettings(const FilterSettings&) override {}
  void sendOrganizationRules(const std::vector<Rule>&) override {}
  void addSessionRule(const Rule&, std::function<void(bool)> done) override {
    if (done) done(true);
  }
};

// The device views' reading of the fake overview: its device centre, clock and mode.
class FakeDeviceViews final : public DeviceViewsEnvironment {
 public:
  FakeDeviceViews(DeviceCenter* center, std::shared_ptr<ManualClock> clock, const bool* geek)
      : center_(center), clock_(std::move(clock)), geek_(geek) {}
  DeviceCenter* devices() override { return center_; }
  Date now() const override { return clock_->now(); }
  bool isGeekMode() const override { return *geek_; }
  void openDevicesSection() override { ++opened; }
  std::optional<std::string> applicationPath(const std::string&) const override { return std::nullopt; }
  int opened = 0;

 private:
  DeviceCenter* center_;
  std::shared_ptr<ManualClock> clock_;
  const bool* geek_;
};

class FakeOverviewEnvironment : public OverviewEnvironment {
 public:
  std::shared_ptr<ManualClock> manualClock = std::make_shared<ManualClock>(Date{800'000'000});
  std::shared_ptr<ManualScheduler> manualScheduler = std::make_shared<ManualScheduler>(manualClock);
  TempFolder folder;
  UserDefaultsPtr userDefaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", manualClock);
  RulesClient rules{manualScheduler, manualClock, userDefaults};
  DeviceCenter deviceCenter{manualClock};
  int deniedShown = 0;
  ConnectionLog log;
  PromptCenter promptCenter{manualScheduler, manualClock};
  std::shared_ptr<RecordingPromptLink> answers = std::make_shared<RecordingPromptLink>();
  // A desktop with one program entry, whose index names the programs in the views and the monitor.
  InstalledDesktopEntry desktop;
  // What the monitor reads as its stored history when it starts.
  TrafficHistory storedHistory;
  std::unique_ptr<ThroughputMonitor> monitor;

  ProtectionStatus state{ProtectionStatus::Case::protected_};
  bool switchOn = true;
  bool switchEnabled = true;
  bool geek = false;
  FakeDeviceViews deviceViewsFake{&deviceCenter, manualClock, &geek};
  std::vector<bool> protectionWrites;
  int activations = 0;
  int guides = 0;
  int mapsOpened = 0;
  int allAppsShown = 0;
  // Whole-app verdicts by program path.
  std::map<std::string, Verdict> verdicts;
  std::vector<AppIdentity> shownApps;

  FakeOverviewEnvironment() {
    promptCenter.setLink(answers);
    ThroughputMonitor::Links links;
    links.clock = manualClock;
    links.scheduler = manualScheduler;
    links.programEntries = desktop.index();
    links.loadHistory = [this](std::function<void(TrafficHistory)> done) { done(storedHistory); };
    links.readHistory = [] { return TrafficHistory{}; };
    links.writeHistory = [](const TrafficHistory&) { return true; };
    monitor = std::make_unique<ThroughputMonitor>(std::move(links));
    rules.setLink(std::make_shared<SilentRulesLink>());
  }

  ConnectionLog& connectionLog() override { return log; }
  PromptCenter& prompts() override { return promptCenter; }
  ThroughputMonitor& throughput() override { return *monitor; }
  const Clock& clock() const override { return *manualClock; }
  Scheduler& scheduler() override { return *manualScheduler; }
  ProtectionStatus protection() const override { return state; }
  bool protectionSwitchOn() const override { return switchOn; }
  bool protectionSwitchEnabled() const override { return switchEnabled; }
  void setProtection(bool on) override { protectionWrites.push_back(on); }
  void activateFilter() override { ++activations; }
  void showSetupGuide() override { ++guides; }
  bool isGeekMode() const override { return geek; }
  void showApp(const AppIdentity& app) override { shownApps.push_back(app); }
  void openMap() override { ++mapsOpened; }
  void showAllApps() override { ++allAppsShown; }
  std::optional<Verdict> appVerdict(const AppIdentity& app) const override {
    auto found = verdicts.find(app.path);
    return found == verdicts.end() ? std::nullopt : std::optional<Verdict>(found->second);
  }
  void setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app) override {
    if (verdict) {
      verdicts[app.path] = *verdict;
    } else {
      verdicts.erase(app.path);
    }
    Q_EMIT verdictsChanged();
  }
  RulesState& rulesState() override { return rules.rulesState(); }
  FilterSettingsState& filterSettings() override { return rules.filterSettings(); }
  OrganizationRulesState& organization() override { return rules.organizationRulesState(); }
  TieredRuleEngine makeRuleEngine() const override {
    RuleEngineSettings shaping;
    shaping.defaultVerdict = rules.settings().defaultVerdict;
    shaping.networkLock = rules.settings().networkLock;
    shaping.travelMode = rules.settings().travelMode;
    return corvane::makeRuleEngine(rules.organizationRules(), rules.rules(), shaping);
  }
  void showDeniedConnections() override { ++deniedShown; }
  UserDefaultsPtr defaults() const override { return userDefaults; }
  RootModelLink* bannerLink() override { return nullptr; }
  DeviceCenter* devices() override { return &deviceCenter; }
  DeviceViewsEnvironment* deviceViews() override { return &deviceViewsFake; }
  const DesktopEntryIndex* programEntries() const override { return desktop.index().get(); }
  std::string clockTimeWithSeconds(Date date) const override { return "s" + clockTime(date); }
  std::string clockTime(Date date) const override {
    return "t" + std::to_string(static_cast<long long>(date.sinceReference));
  }

  void setState(ProtectionStatus value) {
    state = std::move(value);
    Q_EMIT protectionChanged();
  }
  void setGeek(bool on) {
    geek = on;
    Q_EMIT modeChanged();
    Q_EMIT deviceViewsFake.modeChanged();
  }
  void after(std::chrono::nanoseconds by) { manualScheduler->advance(by); }

  // A flow of `program` (under /usr/bin) to `host` (or only the address when empty), `age`
  // seconds ago, put in front of the log.
  FlowEvent logFlow(const std::string& program, const std::string& host, Verdict verdict = Verdict::allow,
                    double age = 0) {
    FlowEvent event;
    event.id = Uuid::random();
    event.date = manualClock->now() - age;
    event.app.path = "/usr/bin/" + program;
    event.remote.address = "198.51.100.7";
    if (!host.empty()) event.remote.hostname = host;
    event.remote.port = 443;
    event.verdict = verdict;
    log.append(event);
    return event;
  }

  PromptRequest hold(const std::string& program, const std::string& host) {
    PromptRequest request;
    request.id = Uuid::random();
    request.event.id = Uuid::random();
    request.event.date = manualClock->now();
    request.event.app.path = "/usr/bin/" + program;
    request.event.remote.address = "203.0.113.5";
    request.event.remote.hostname = host;
    request.event.verdict = Verdict::ask;
    request.deadline = manualClock->now() + 60;
    promptCenter.enqueue(request);
    return request;
  }
};

}  // namespace corvane::testing
