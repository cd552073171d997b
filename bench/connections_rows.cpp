// The geek connections table: its rows for a full log of 500 flows under 1 000 rules (one rule
// engine per pass, as every recomputation builds it), and flows arriving at 1 000 per second while
// the table draws offscreen with the software renderer: frames per second (items_per_second), each
// frame taking the 17 flows that arrive in a sixtieth of a second.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <cstdlib>
#include <memory>

#include "corvane/app/connections/GeekConnectionsModel.hpp"
#include "corvane/app/kit/KitEngine.hpp"
#include "corvane/app/kit/QmlView.hpp"
#include "support/QtBenchmarkMain.hpp"

namespace corvane {
namespace {

FlowEvent flowNumber(int i) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = Date{1000.0 + i};
  event.pid = 100 + i % 40;
  event.app.path = "/usr/bin/program" + std::to_string(i % 40);
  if (i % 3) event.app.signingIdentifier = "com.example.program" + std::to_string(i % 40);
  event.remote.address = "192.0.2." + std::to_string(i % 250);
  event.remote.port = static_cast<std::uint16_t>(i % 2 ? 443 : 80);
  if (i % 5) event.remote.hostname = "host" + std::to_string(i % 120) + ".example.com";
  event.verdict = static_cast<Verdict>(i % 3);
  return event;
}

std::vector<Rule> thousandRules() {
  std::vector<Rule> rules;
  for (int i = 0; i < 1000; ++i) {
    Rule rule;
    rule.id = Uuid::random();
    rule.app = i % 2 ? AppMatcher::signedBy("com.example.program" + std::to_string(i % 60))
                     : AppMatcher::path("/usr/bin/program" + std::to_string(i % 60));
    if (i % 4) rule.host = HostMatcher::exact("host" + std::to_string(i % 200) + ".example.com");
    if (i % 7 == 0) rule.host = HostMatcher::suffix("example.com");
    if (i % 5 == 0) rule.port = 443;
    rule.action = static_cast<Verdict>(i % 2);
    rule.createdAt = Date{10.0 + i};
    rules.push_back(std::move(rule));
  }
  return rules;
}

void BM_GeekRows500Flows1000Rules(benchmark::State& state) {
  std::vector<FlowEvent> events;
  for (int i = 0; i < 500; ++i) events.push_back(flowNumber(i));
  const std::vector<Rule> rules = thousandRules();
  for (auto _ : state) {
    const TieredRuleEngine engine = makeRuleEngine({}, rules, RuleEngineSettings{});
    GeekConnectionsRows rows = geekConnectionsRows(events, engine, {}, "", {}, nullptr);
    benchmark::DoNotOptimize(rows.shown.data());
  }
}
BENCHMARK(BM_GeekRows500Flows1000Rules)->Unit(benchmark::kMillisecond);

class BenchEnvironment : public ConnectionsEnvironment {
 public:
  ConnectionLog log{500};
  std::vector<Rule> userRules = thousandRules();
  ConnectionLog& connectionLog() override { return log; }
  Date now() const override { return Date{5000}; }
  std::vector<Rule> rules() const override { return userRules; }
  RuleToolSettings settings() const override { return {}; }
  TieredRuleEngine makeRuleEngine() const override { return corvane::makeRuleEngine({}, userRules, {}); }
  void setRules(std::vector<Rule> rules) override { userRules = std::move(rules); }
  bool canAddSessionRules() const override { return false; }
  void addSessionRule(const Rule&) override {}
  std::string connectionsSearch() const override { return {}; }
  void setConnectionsSearch(std::string) override {}
  std::optional<Verdict> pendingConnectionsVerdict() const override { return std::nullopt; }
  void setPendingConnectionsVerdict(std::optional<Verdict>) override {}
  std::optional<Verdict> appVerdict(const AppIdentity&) const override { return std::nullopt; }
  void setAppVerdict(std::optional<Verdict>, const AppIdentity&) override {}
  void revealRule(const Uuid&) override {}
  void showApps(const AppIdentity&) override {}
  void editNewRule(const Rule&) override {}
  bool isGeekMode() const override { return true; }
  bool isGlowStyle() const override { return true; }
  RootModelLink* rootLink() override { return nullptr; }
  std::string optionalColumnsText() const override { return {}; }
  void setOptionalColumnsText(const std::string&) override {}
  std::string columnArrangement() const override { return {}; }
  void setColumnArrangement(const std::string&) override {}
  std::optional<std::filesystem::path> chooseExportFile() override { return std::nullopt; }
};

void BM_LiveTableFramesAt1000FlowsPerSecond(benchmark::State& state) {
  BenchEnvironment environment;
  for (int i = 0; i < 500; ++i) environment.log.append(flowNumber(i));
  GeekConnectionsModel model(environment);
  QQmlEngine engine;
  kit::prepareEngine(engine);
  QmlView view(engine);
  if (!view.loadType("Corvane.Connections", "GeekConnections", {{"model", QVariant::fromValue(&model)}})) {
    state.SkipWithError("the table did not load");
    return;
  }
  view.window()->resize(1280, 800);
  view.window()->show();
  QCoreApplication::processEvents();
  int next = 500;
  for (auto _ : state) {
    for (int i = 0; i < 17; ++i) environment.log.append(flowNumber(next++));
    model.flush();
    const QImage frame = view.window()->grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LiveTableFramesAt1000FlowsPerSecond)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

CORVANE_QT_BENCHMARK_MAIN(QGuiApplication)
