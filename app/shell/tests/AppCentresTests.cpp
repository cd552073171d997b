// The centres' start-up: demo mode with its engine and no filter client; the live centres wired
// to a fake filter service on a manual clock (links, check-ins, the managed crash response, the
// goodbye). A live application model against the real filter executable is in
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

using AppCentresTest = testing::ShellTest;

TEST_F(AppCentresTest, DemoModeHasNoFilterClientAndItsEngineFillsTheLogAsTimePasses) {
  CorvaneApp app(manualEnvironment(true));
  AppCentres& centres = app.model().centres();
  scheduler->runPending();
  EXPECT_TRUE(centres.isDemo());
  EXPECT_EQ(centres.client(), nullptr);
  ASSERT_NE(centres.demo(), nullptr);
  EXPECT_TRUE(centres.demo()->isStarted());
  EXPECT_TRUE(centres.devices().isSimulated());
  EXPECT_EQ(centres.rules().settingsObservers(), std::vector<FilterSettingsObserver*>{&centres.modules()})
      << "no managed settings in demo mode";
  EXPECT_EQ(centres.rules().link(), nullptr);
  EXPECT_FALSE(centres.crashGuard().isStarted());
  EXPECT_TRUE(centres.prompts().link()) << "the engine answers for the filter";
  EXPECT_EQ(centres.connectionLog().capacity(), ConnectionLog::defaultCapacity);

  const Date started = clock->now();
  ASSERT_FALSE(centres.connectionLog().events().empty()) << "the engine seeds an hour of flows";
  EXPECT_LE(centres.connectionLog().events().front().date, started);
  scheduler->advance(2min);
  ASSERT_FALSE(centres.connectionLog().events().empty());
  EXPECT_GT(centres.connectionLog().events().front().date, started) << "new flows keep coming";
  EXPECT_TRUE(services->requests(Kind::activation).empty());
}

TEST_F(AppCentresTest, TrafficMonitorsRunOnDemoDataInDemoModeAndOnTheFeedOtherwise) {
  {
    CorvaneApp app(manualEnvironment(true));
    AppCentres& centres = app.model().centres();
    EXPECT_TRUE(centres.throughput().isRunning());
    EXPECT_TRUE(centres.throughput().fresh());
    EXPECT_GE(centres.throughput().samples().size(), 1800u) << "the demo starts with half an hour of samples";
    EXPECT_TRUE(centres.throughput().historyLoaded());
    EXPECT_FALSE(centres.throughput().history().days.empty());
    EXPECT_FALSE(centres.interfaces().isRunning()) << "sampled only while the tray panel is open";
    centres.interfaces().start();
    scheduler->advance(1s);
    ASSERT_EQ(centres.interfaces().interfaces().size(), 3u);
    EXPECT_EQ(centres.interfaces().interfaces().front().name, "wlp2s0");
    EXPECT_GT(centres.interfaces().interfaces().front().downBytesPerSecond, 0);
    centres.interfaces().stop();
  }
  CorvaneApp app(manualEnvironment(false));
  AppCentres& centres = app.model().centres();
  EXPECT_TRUE(centres.throughput().isRunning());
  EXPECT_FALSE(centres.throughput().fresh());
  TrafficSnapshot snapshot;
  snapshot.generatedAt = clock->now();
  snapshot.downBytesPerSecond = 5000;
  snapshot.topApps.push_back({"curl", std::nullopt, "/usr/bin/curl", 10, 5000});
  centres.trafficFeed().publish(snapshot);
  EXPECT_EQ(centres.throughput().snapshot(), snapshot);
  EXPECT_TRUE(centres.throughput().fresh());
  EXPECT_EQ(centres.throughput().topApps(5).size(), 1u);
}

TEST_F(AppCentresTest, LiveModeWiresTheClientAndChecksInAfterRegisteringAndEveryTwentySeconds) {
  testing::FakeFilterServer server(testing::testService);
  server.answer("fetchSettingsWithReply:", json::to(FilterSettings{}));
  server.answer("appCheckInWithReply:", json::to(CrashWatchStatus{.filterBuild = "41"}));
  ASSERT_TRUE(server.listen());
  CorvaneApp app(manualEnvironment());
  AppCentres& centres = app.model().centres();

  ASSERT_NE(centres.client(), nullptr);
  EXPECT_EQ(centres.demo(), nullptr);
  EXPECT_FALSE(centres.devices().isSimulated());
  EXPECT_NE(dynamic_cast<FilterPromptLink*>(centres.prompts().link().get()), nullptr);
  ASSERT_NE(centres.rulesLink(), nullptr);
  EXPECT_EQ(centres.rules().link().get(), centres.rulesLink());
  EXPECT_NE(dynamic_cast<FilterInspectorLink*>(centres.inspectorProxy().link().get()), nullptr);
  EXPECT_EQ(centres.client()->modules(), &centres.modules());
  EXPECT_EQ(centres.rules().settingsObservers(),
            (std::vector<FilterSettingsObserver*>{&centres.modules(), &centres.managed()}));
  EXPECT_TRUE(centres.modules().trackerSender && centres.modules().inboundSender);
  EXPECT_NE(centres.crashGuard().crashWatch(), nullptr);
  EXPECT_TRUE(centres.client()->hasConnection()) << "started at once";

  ASSERT_TRUE(pump([&] { return centres.client()->isConnected() && centres.crashGuard().status().has_value(); }));
  EXPECT_EQ(centres.crashGuard().status()->filterBuild, "41");
  ASSERT_TRUE(pump([&] { return server.count("fetchSettingsWithReply:") >= 2; })) << "settings read after check-in";
  EXPECT_EQ(server.count("appCheckInWithReply:"), 1u);

  scheduler->advance(19s);
  // A request behind any check-in sent so far: once it is answered, the server has seen them all.
  bool answered = false;
  centres.client()->fetchFilterVersion([&](std::optional<std::string>) { answered = true; });
  ASSERT_TRUE(pump([&] { return answered; }));
  EXPECT_EQ(server.count("appCheckInWithReply:"), 1u);
  scheduler->advance(1s);
  ASSERT_TRUE(
      pump([&] { return server.count("appCheckInWithReply:") == 2 && server.count("fetchSettingsWithReply:") >= 3; }));

  // A prompt answer and a rule change go out through the client.
  centres.prompts().resolve(Uuid::random(), PromptDecision{Verdict::allow, RuleScope::once, RuleGranularity::app});
  centres.rules().setRules({});
  ASSERT_TRUE(pump(
      [&] { return server.count("respondToPrompt:decision:") == 1 && server.count("updateRules:withReply:") == 1; }));

  // A flow the filter pushes reaches the centres' log.
  const FlowEvent flow = flowTo(8443);
  server.push("flowEvent:", json::to(flow));
  ASSERT_TRUE(pump([&] { return logHolds(centres.connectionLog(), flow.id); }));

  EXPECT_TRUE(services->requests(Kind::activation).empty()) << "this build's activation was asked for before";
  EXPECT_EQ(services->configurationCallCount(RecordingSystemUnitServices::ConfigurationCall::Kind::save), 0u);
}

TEST_F(AppCentresTest, AManagedCrashResponseIsAppliedAgainWhenTheFilterReportsAnother) {
  testing::FakeFilterServer server(testing::testService);
  FilterSettings reported;
  reported.measureTraffic = true;
  server.answer("fetchSettingsWithReply:", json::to(reported));
  server.answer("appCheckInWithReply:", json::to(CrashWatchStatus{}));
  ASSERT_TRUE(server.listen());
  CorvaneApp app(manualEnvironment());
  AppCentres& centres = app.model().centres();
  ASSERT_TRUE(pump([&] { return centres.rules().hasFilterSettings() && centres.crashGuard().status(); }));
  EXPECT_EQ(centres.rules().settings().crashResponse, CrashResponse::keepOpen);
  EXPECT_EQ(server.count("updateSettings:withReply:"), 0u);

  centres.setManagedCrashResponse(CrashResponse::block);
  EXPECT_EQ(centres.rules().settings().crashResponse, CrashResponse::block);
  ASSERT_TRUE(pump([&] { return server.count("updateSettings:withReply:") >= 1; }));
  const std::size_t sent = server.count("updateSettings:withReply:");

  // The filter reports its old value again: forced back and sent again.
  centres.rules().receiveSettings(reported);
  EXPECT_EQ(centres.rules().settings().crashResponse, CrashResponse::block);
  ASSERT_TRUE(pump([&] { return server.count("updateSettings:withReply:") > sent; }));

  // Once nothing is forced, a reported value stands.
  centres.setManagedCrashResponse(std::nullopt);
  centres.rules().receiveSettings(reported);
  EXPECT_EQ(centres.rules().settings(), reported);
}

// The crash guard leaves the crash response alone (no choice recorded, no upgrade notice) when
// the organisation forces one or locks every setting.
TEST_F(AppCentresTest, TheCrashGuardTakesALockedOrForcedCrashResponseAsTheOrganisations) {
  CorvaneApp app(manualEnvironment());
  AppCentres& centres = app.model().centres();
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
    centres.managed().apply(settings);
    EXPECT_EQ(centres.crashGuard().isManaged(), c.managed) << c.what;
  }
}

TEST_F(AppCentresTest, AQuitSaysGoodbyeUnlessAnotherProcessAskedWhileTheFilterBlocksOnACrash) {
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
    AppCentres* centres = &app->model().centres();
    ASSERT_TRUE(pump([&] { return centres->rules().hasFilterSettings(); }));
    EXPECT_EQ(centres->crashGuard().saysGoodbye(c.request), c.goodbye);
    centres->quit(c.request);
    EXPECT_FALSE(centres->crashGuard().isStarted());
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

TEST_F(AppCentresTest, AnInspectorProxyThatCouldNotBeSwitchedIsShownToTheUser) {
  CorvaneApp app(manualEnvironment());
  AppCentres& centres = app.model().centres();
  auto alerts = std::make_shared<RecordingAlerts>();
  centres.crashGuard().alerts = alerts;
  InspectorProxyController& proxy = centres.inspectorProxy();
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
