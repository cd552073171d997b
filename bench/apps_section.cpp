// The Apps section re-evaluated after one new flow, over a full log (500 flows) of 200 programs
// with 200 rules: the summaries, the filtered list's rows and the selected program's detail, as
// the section does once per burst of flows (its flush). Aim: within 4 ms.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QCoreApplication>
#include <filesystem>
#include <memory>

#include "corvane/app/appsview/AppsViewModel.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/shared/rules/PromptRule.hpp"
#include "support/QtBenchmarkMain.hpp"

namespace corvane {
namespace {

constexpr int programs = 200;

AppIdentity programNumber(int i) {
  AppIdentity app;
  app.path = "/usr/bin/program" + std::to_string(i);
  if (i % 3) app.signingIdentifier = "deb.program" + std::to_string(i) + ".program" + std::to_string(i);
  return app;
}

FlowEvent flowNumber(int i, Date now) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = now - (500 - i % 500);
  event.app = programNumber(i % programs);
  event.remote.address = "192.0.2." + std::to_string(i % 250);
  event.remote.port = static_cast<std::uint16_t>(i % 2 ? 443 : 80);
  if (i % 5) event.remote.hostname = "host" + std::to_string(i % 37) + ".example.com";
  event.verdict = static_cast<Verdict>(i % 3);
  return event;
}

// The section's needs over a rules client without a filter and a log of its own.
class BenchAppsEnvironment : public AppsEnvironment {
 public:
  BenchAppsEnvironment()
      : clock_(std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000))),
        defaults_(std::make_shared<UserDefaults>(
            std::filesystem::temp_directory_path() / ("corvane-bench-apps-" + std::to_string(::getpid()) + ".json"),
            clock_)),
        rules_(std::make_shared<ManualScheduler>(clock_), clock_, defaults_) {}

  ConnectionLog& connectionLog() override { return log_; }
  RulesState& rulesState() override { return rules_.rulesState(); }
  FilterSettingsState& filterSettings() override { return rules_.filterSettings(); }
  RulesEnvironment* rulesEnvironment() override { return nullptr; }
  Date now() const override { return clock_->now(); }
  bool isDemo() const override { return false; }
  std::optional<std::string> demoAppName() const override { return std::nullopt; }
  std::vector<Rule> rulesFor(const AppIdentity& app) const override {
    std::vector<Rule> found;
    for (const Rule& rule : rules_.rules()) {
      if (rule.app.matches(app)) found.push_back(rule);
    }
    return found;
  }
  std::optional<Verdict> appVerdict(const AppIdentity& app) const override {
    const AppMatcher program = programMatcher(app);
    for (const Rule& rule : rules_.rules()) {
      if (rule.enabled && rule.app == program && !rule.host && !rule.port && !rule.transport) return rule.action;
    }
    return std::nullopt;
  }
  void setAppVerdict(std::optional<Verdict>, const AppIdentity&) override {}
  std::optional<std::string> pendingAppReveal() const override { return std::nullopt; }
  void setPendingAppReveal(std::optional<std::string>) override {}
  void revealRule(const Uuid&) override {}
  bool isGeekMode() const override { return true; }
  bool isGlowStyle() const override { return false; }

  std::shared_ptr<ManualClock> clock_;
  UserDefaultsPtr defaults_;
  RulesClient rules_;
  ConnectionLog log_;
};

void BM_AppsSectionAfterANewFlow(benchmark::State& state) {
  BenchAppsEnvironment environment;
  const Date now = environment.now();
  std::vector<Rule> rules;
  for (int i = 0; i < 200; ++i) {
    Rule rule;
    rule.id = Uuid::random();
    rule.app = programMatcher(programNumber(i));
    if (i % 2) rule.host = HostMatcher::exact("host" + std::to_string(i % 37) + ".example.com");
    rule.action = static_cast<Verdict>(i % 2);
    rule.createdAt = now - 1000;
    rules.push_back(std::move(rule));
  }
  environment.rules_.receiveRules(rules);
  for (int i = 0; i < 500; ++i) environment.log_.append(flowNumber(i, now));
  AppsViewModel section(&environment);
  section.appear();
  int next = 500;
  for (auto _ : state) {
    environment.log_.append(flowNumber(next++, now));
    section.flush();
    benchmark::DoNotOptimize(section.apps()->count());
  }
  state.counters["programs"] = section.apps()->count();
  std::error_code ignored;
  std::filesystem::remove(
      std::filesystem::temp_directory_path() / ("corvane-bench-apps-" + std::to_string(::getpid()) + ".json"), ignored);
}
BENCHMARK(BM_AppsSectionAfterANewFlow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

CORVANE_QT_BENCHMARK_MAIN(QCoreApplication)
