// The application model's start-up: demo mode with its engine and no filter client; the live
// model wired to a fake filter service on a manual clock (links, check-ins, the
// managed crash response, the goodbye). A live model against the real filter executable is in
// app/endtoend/tests/AppModelEndToEndTests.cpp.

#include "corvane/app/shell/CorvaneApp.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "ShellTestFixture.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Kind = RecordingSystemUnitServices::RequestKind;

FlowEvent flowTo(std::uint16_t port) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = Date{800000000};
  event.app.path = "/usr/bin/curl";
  event.remote.address = "192.0.2.7";
  event.remote.port = port;
  event.direction = FlowDirection::outbound;
  event.verdict = Verdict::allow;
  return event;
}

bool logHolds(const ConnectionLog& log, const Uuid& id) {
  return std::any_of(log.events().begin(), log.events().end(), [&](const FlowEvent& event) { return event.id == id; });
}

using AppModelTest = testing::ShellTest;

TEST_F(AppModelTest, DemoModeHasNoFilterClientAndItsEngineFillsTheLogAsTimePasses) {
  CorvaneApp app(manualEnvironment(true));
  AppModel& model = app.model();
  scheduler->runPending();
  EXPECT_TRUE(model.isDemo());
  EXPECT_EQ(model.client(), nullptr);
  ASSERT_NE(model.demo(), nullptr);
  EXPECT_TRUE(model.demo()->isStarted());
  EXPECT_TRUE(model.devices().isSimulated());
  EXPECT_EQ(model.rules().settingsObservers(), std::vector<FilterSettingsObserver*>{&model.modules()})
      << "no managed settings in demo mode";
  EXPECT_EQ(model.rules().link(), nullptr);
  EXPECT_FALSE(model.crashGuard().isStarted());
  EXPECT_TRUE(model.prompts().link()) << "the engine answers for the filter";
  EXPECT_EQ(model.connectionLog().capacity(), ConnectionLog::defaultCapacity);

  const Date started = clock->now();
  ASSERT_FALSE(model.connectionLog().events().empty()) << "the engine seeds an hour of flows";
  EXPECT_LE(model.connectionLog().events().front().date, started);
  scheduler->advance(2min);
  ASSERT_FALSE(model.connectionLog().events().empty());
  EXPECT_GT(model.connectionLog().events().front().date, started) << "new flows keep coming";
  EXPECT_TRUE(services->requests(Kind::activation).empty());
}

TEST_F(AppModelTest, TrafficMonitorsRunOnDemoDataInDemoModeAndOnTheFeedOtherwise) {
  {
    CorvaneApp app(manualEnvironment(true));
    AppModel& model = app.model();
    EXPECT_TRUE(model.throughput().isRunning());
    EXPECT_TRUE(model.throughput().fresh());
    EXPECT_GE(model.throughput().samples().size(), 1800u) << "the demo starts with half an hour of samples";
    EXPECT_TRUE(model.throughput().historyLoaded());
    EXPECT_FALSE(model.throughput().history().days.empty());
    EXPECT_FALSE(model.interfaces().isRunning()) << "sampled only while the tray panel is open";
    model.interfaces().start();
    scheduler->advance(1s);
    ASSERT_EQ(model.interfaces().interfaces().size(), 3u);
    EXPECT_EQ(model.interfaces().interfaces().front().name, "wlp2s0");
    EXPECT_GT(model.interfaces().interfaces().front().downBytesPerSecond, 0);
    model.interfaces().stop();
  }
  CorvaneApp app(manualEnvironment(false));
  AppModel& model = app.model();
  EXPECT_TRUE(model.throughput().isRunning());
  EXPECT_FALSE(model.throughput().fresh());
  TrafficSnapshot snapshot;
  snapshot.generatedAt = clock->now();
  snapshot.downBytesPerSecond = 5000;
  snapshot.topApps.push_back({"curl", std::nullopt, "/usr/bin/curl", 10, 5000});
  model.trafficFeed().publish(snapshot);
  EXPECT_EQ(model.throughput().snapshot(), snapshot);
  EXPECT_TRUE(model.throughput().fresh());
  EXPECT_EQ(model.throughput().topApps(5).size(), 1u);
}

TEST_F(AppModelTest, LiveModeWiresTheClientAndChecksInAfterRegisteringAndEveryTwentySeconds) {
  testing::FakeFilterServer server(testing::testService);
  server.answer("fetchSettingsWithReply:", json::to(FilterSettings{}));
  server.answer("appCheckInWithReply:", json::to(CrashWatchStatus{.filterBuild = "41"}));
  ASSERT_TRUE(server.listen());
  CorvaneApp app(manualEnvironment());
  AppModel& model = app.model();

  ASSERT_NE(model.client(), nullptr);
  EXPECT_EQ(model.demo(), nullptr);
  EXPECT_FALSE(model.devices().isSimulated());
  EXPECT_NE(dynamic_cast<FilterPromptLink*>(model.prompts().link().get()), nullptr);
  ASSERT_NE(model.rulesLink(), nullptr);
  EXPECT_EQ(model.rules().link().get(), model.rulesLink());
  EXPECT_NE(dynamic_cast<FilterInspectorLink*>(model.inspectorProxy().link().get()), nullptr);
  EXPECT_EQ(model.client()->modules(), &model.modules());
  EXPECT_EQ(model.rules().settingsObservers(),
            (std::vector<FilterSettingsObserver*>{&model.modules(), &model.managed()}));
  EXPECT_TRUE(model.modules().trackerSender && model.modules().inboundSender);
  EXPECT_NE(model.crashGuard().crashWatch(), nullptr);
  EXPECT_TRUE(model.client()->hasConnection()) << "started at once";

  ASSERT_TRUE(pump([&] { return model.client()->isConnected() && model.crashGuard().status().has_value(); }));
  EXPECT_EQ(model.crashGuard().status()->filterBuild, "41");
  ASSERT_TRUE(pump([&] { return server.count("fetchSettingsWithReply:") >= 2; })) << "settings read after check-in";
  EXPECT_EQ(server.count("appCheckInWithReply:"), 1u);

  scheduler->advance(19s);
  // A request behind any check-in sent so far: once it is answered, the server has seen them all.
  bool answered = false;
  model.client()->fetchFilterVersion([&](std::optional<std::string>) { answered = true; });
  ASSERT_TRUE(pump([&] { return answered; }));
  EXPECT_EQ(server.count("appCheckInWithReply:"), 1u);
  scheduler->advance(1s);
  ASSERT_TRUE(
      pump([&] { return server.count("appCheckInWithReply:") == 2 && server.count("fetchSettingsWithReply:") >= 3; }));

  // A prompt answer and a rule change go out through the client.
  model.prompts().resolve(Uuid::random(), PromptDecision{Verdict::allow, RuleScope::once, RuleGranularity::app});
  model.rules().setRules({});
  ASSERT_TRUE(pump(
      [&] { return server.count("respondToPrompt:decision:") == 1 && server.count("updateRules:withReply:") == 1; }));

  // A flow the filter pushes reaches the model's log.
  const FlowEvent flow = flowTo(8443);
  server.push("flowEvent:", json::to(flow));
  ASSERT_TRUE(pump([&] { return logHolds(model.connectionLog(), flow.id); }));

  EXPECT_TRUE(services->requests(Kind::activation).empty()) << "this build's activation was asked for before";
  EXPECT_EQ(services->configurationCallCount(RecordingSystemUnitServices::ConfigurationCall::Kind::save), 0u);
}

TEST_F(AppModelTest, AManagedCrashResponseIsAppliedAgainWhenTheFilterReportsAnother) {
  testing::FakeFilterServer server(testing::testService);
  FilterSettings reported;
  reported.measureTraffic = true;
  server.answer("fetchSettingsWithReply:", json::to(reported));
  server.answer("appCheckInWithReply:", json::to(CrashWatchStatus{}));
  ASSERT_TRUE(server.listen());
  CorvaneApp app(manualEnvironment());
  AppModel& model = app.model();
  ASSERT_TRUE(pump([&] { return model.rules().hasFilterSettings() && model.crashGuard().status(); }));
  EXPECT_EQ(model.rules().settings().crashResponse, CrashResponse::keepOpen);
  EXPECT_EQ(server.count("updateSettings:withReply:"), 0u);

  model.setManagedCrashResponse(CrashResponse::block);
  EXPECT_EQ(model.rules().settings().crashResponse, CrashResponse::block);
  ASSERT_TRUE(pump([&] { return server.count("updateSettings:withReply:") >= 1; }));
  const std::size_t sent = server.count("updateSettings:withReply:");

  // The filter reports its old value again: forced back and sent again.
  model.rules().receiveSettings(reported);
  EXPECT_EQ(model.rules().settings().crashResponse, CrashResponse::block);
  ASSERT_TRUE(pump([&] { return server.count("updateSettings:withReply:") > sent; }));

  // Once nothing is forced, a reported value stands.
  model.setManagedCrashResponse(std::nullopt);
  model.rules().receiveSettings(reported);
  EXPECT_EQ(model.rules().settings(), reported);
}

// The crash guard leaves the crash response alone (no choice recorded, no upgrade notice) when
// the organisation forces one or locks every setting.
TEST_F(AppModelTest, TheCrashGuardTakesALockedOrForcedCrashResponseAsTheOrganisations) {
  CorvaneApp app(manualEnvironment());
  AppModel& model = app.model();
  struct Case {
    const char* what;
    std::optional<CrashResponse> forced;
    bool locked;
    bool managed;
  };
  const Case cases[] = {
      {"nothing forced", std::nullopt, false, false},
      {"a forced crash response", CrashResponse::block, false, true},
      {"every setting locked", std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    ManagedSettings settings;
    settings.crashResponse = c.forced;
    settings.lockSettings = c.locked;
    model.managed().apply(settings);
    EXPECT_EQ(model.crashGuard().isManaged(), c.managed) << c.what;
  }
}

TEST_F(AppModelTest, AQuitSaysGoodbyeUnlessAnotherProcessAskedWhileTheFilterBlocksOnACrash) {
  struct Case {
    CrashResponse response;
    CrashGuard::QuitRequest request;
    bool goodbye;
  };
  const Case cases[] = {
      {CrashResponse::keepOpen, CrashGuard::QuitRequest::ownQuit, true},
      {CrashResponse::block, CrashGuard::QuitRequest::ownQuit, true},
      {CrashResponse::keepOpen, CrashGuard::QuitRequest::anotherProcess, true},
      {CrashResponse::block, CrashGuard::QuitRequest::anotherProcess, false},
  };
  for (const Case& c : cases) {
    testing::TempFolder run;
    ::setenv("CORVANE_RUN_DIR", run.path().c_str(), 1);
    testing::FakeFilterServer server(testing::testService);
    FilterSettings settings;
    settings.crashResponse = c.response;
    server.answer("fetchSettingsWithReply:", json::to(settings));
    ASSERT_TRUE(server.listen());
    auto app = std::make_unique<CorvaneApp>(manualEnvironment());
    AppModel* model = &app->model();
    ASSERT_TRUE(pump([&] { return model->rules().hasFilterSettings(); }));
    EXPECT_EQ(model->crashGuard().saysGoodbye(c.request), c.goodbye);
    model->quit(c.request);
    EXPECT_FALSE(model->crashGuard().isStarted());
    if (c.goodbye) {
      EXPECT_TRUE(testing::eventually([&] { return server.count("appGoodbyeWithReply:") == 1; }));
    } else {
      app.reset();
      EXPECT_EQ(server.count("appGoodbyeWithReply:"), 0u);
    }
  }
}

// Shows what it is asked to, and answers nothing.
class RecordingAlerts final : public AlertPresenter {
 public:
  void present(NoticeAlert alert, std::function<void(std::size_t)>) override { shown.push_back(std::move(alert)); }
  std::vector<NoticeAlert> shown;
};

// A filter that cannot be reached for the proxy's configuration.
class SilentProxyLink final : public InspectorProxyLink {
 public:
  void load(Done<InspectorSettings> done) override { done(std::unexpected(Failure::noAnswer)); }
  void save(const InspectorSettings&, Done<void> done) override { done(std::unexpected(Failure::noAnswer)); }
};

TEST_F(AppModelTest, AnInspectorProxyThatCouldNotBeSwitchedIsShownToTheUser) {
  CorvaneApp app(manualEnvironment());
  AppModel& model = app.model();
  auto alerts = std::make_shared<RecordingAlerts>();
  model.crashGuard().alerts = alerts;
  InspectorProxyController& proxy = model.inspectorProxy();
  proxy.setLink(std::make_shared<SilentProxyLink>());

  InspectorSettings on;
  on.enabled = true;
  on.apps = {AppMatcher::path("/usr/bin/curl")};
  proxy.apply(on);
  ASSERT_EQ(alerts->shown.size(), 1u);
  const NoticeAlert& alert = alerts->shown.front();
  EXPECT_EQ(alert.style, NoticeAlert::Style::warning);
  EXPECT_EQ(alert.title, "The Inspector was not switched");
  EXPECT_EQ(alert.message, "The Inspector could not be switched on because the filter did not answer.");
  EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
  EXPECT_FALSE(proxy.isRunning());
}

}  // namespace
}  // namespace corvane
