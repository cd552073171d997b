// Start-up: the demo decision, the reopen-after-update flag, and the objects made in each mode.

#include "ShellTestFixture.hpp"

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

using StartUp = testing::ShellTest;

TEST(StartUpDemoDecision, TheDefaultsFlagOrTheHyphenatedArgumentMeansDemo) {
  testing::TempFolder folder;
  struct Case {
    const char* what;
    std::optional<json::Value> flag;
    std::vector<std::string> arguments;
    bool demo;
  };
  const Case cases[] = {
      {"flag true, no argument", json::Value(true), {"Corvane"}, true},
      {"flag false, argument", json::Value(false), {"Corvane", "-CorvaneDemo"}, true},
      {"flag missing, argument", std::nullopt, {"Corvane", "-CorvaneDemo"}, true},
      {"flag missing, no argument", std::nullopt, {"Corvane"}, false},
      {"flag false, no argument", json::Value(false), {"Corvane"}, false},
      {"flag of another type", json::Value("YES"), {"Corvane"}, false},
      {"the name without its hyphen", std::nullopt, {"Corvane", "CorvaneDemo"}, false},
      {"two hyphens", std::nullopt, {"Corvane", "--CorvaneDemo"}, false},
      {"another case", std::nullopt, {"Corvane", "-corvanedemo"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserDefaults defaults(folder.path() / (std::string(c.what) + ".json"), std::make_shared<ManualClock>());
    if (c.flag) {
      ASSERT_TRUE(defaults.setValue(CorvaneApp::demoKey, *c.flag));
    }
    EXPECT_EQ(CorvaneApp::decideDemo(defaults, c.arguments), c.demo);
  }
}

TEST_F(StartUp, DemoModeHasNoClientNoLiveDevicesAndLeavesTheReopenFlagStored) {
  ASSERT_TRUE(defaults->setBool(CorvaneApp::reopenMainWindowKey, true));
  ASSERT_TRUE(defaults->setBool(CorvaneApp::demoKey, true));
  CorvaneApp app(manualEnvironment());
  EXPECT_TRUE(app.isDemo());
  EXPECT_TRUE(app.model().isDemo());
  EXPECT_EQ(app.model().centres().client(), nullptr);
  EXPECT_TRUE(app.model().centres().devices().isSimulated());
  EXPECT_FALSE(app.reopenAfterUpdate());
  EXPECT_EQ(defaults->boolValue(CorvaneApp::reopenMainWindowKey), true) << "consumed only by a live launch";
}

TEST_F(StartUp, ALiveLaunchReadsAndRemovesTheReopenFlag) {
  struct Case {
    std::optional<bool> stored;
    bool reopen;
  };
  for (const Case& c : {Case{true, true}, Case{false, false}, Case{std::nullopt, false}}) {
    if (c.stored) {
      ASSERT_TRUE(defaults->setBool(CorvaneApp::reopenMainWindowKey, *c.stored));
    } else {
      ASSERT_TRUE(defaults->remove(CorvaneApp::reopenMainWindowKey));
    }
    CorvaneApp app(manualEnvironment());
    EXPECT_FALSE(app.isDemo());
    EXPECT_EQ(app.reopenAfterUpdate(), c.reopen);
    EXPECT_FALSE(defaults->contains(CorvaneApp::reopenMainWindowKey));
  }
  CorvaneApp following(manualEnvironment());
  EXPECT_FALSE(following.reopenAfterUpdate()) << "the following launch reads false";
}

TEST_F(StartUp, ALiveLaunchConnectsAtOnceAndHandsTheModelItsPartsWired) {
  // No filter listens: start-up completes and the client keeps trying.
  CorvaneApp app(manualEnvironment());
  AppModel& model = app.model();
  XPCClient* client = model.centres().client();
  ASSERT_NE(client, nullptr);
  EXPECT_GE(client->generation(), 1) << "connecting began at once";
  EXPECT_NE(dynamic_cast<FilterPromptLink*>(model.centres().prompts().link().get()), nullptr);
  ASSERT_NE(model.centres().rulesLink(), nullptr);
  EXPECT_EQ(model.centres().rules().link().get(), model.centres().rulesLink());
  EXPECT_EQ(client->modules(), &model.centres().modules()) << "attached after the model was made";
  EXPECT_EQ(model.centres().connectionLog().capacity(), 500u);
  EXPECT_TRUE(model.centres().connectionLog().events().empty());
  EXPECT_TRUE(model.centres().prompts().pending().empty());
  EXPECT_FALSE(model.centres().devices().isSimulated());
  EXPECT_FALSE(model.centres().rules().hasFilterSettings());
  EXPECT_TRUE(pump([&] { return client->isReconnectPending(); })) << "the missing filter is tried again later";
}

TEST_F(StartUp, TheFilterAnsweringBeforeTheModelExistsStillGetsTheModulesLists) {
  testing::FakeFilterServer server(testing::testService);
  server.answer("fetchSettingsWithReply:", json::to(FilterSettings{}));
  ASSERT_TRUE(server.listen());
  CorvaneApp app(manualEnvironment());
  ASSERT_TRUE(pump([&] { return app.model().centres().client()->isConnected(); }));
  ASSERT_TRUE(pump([&] { return server.count("updateInboundBlocks:withReply:") >= 1; }));

  // The filter's flows, prompts and traffic reach the model's own log, queue and feed.
  FlowEvent flow;
  flow.id = Uuid::random();
  flow.app.path = "/usr/bin/curl";
  flow.remote = RemoteEndpoint{"192.0.2.7", 443, std::nullopt};
  server.push("flowEvent:", json::to(flow));
  server.push("promptRequest:", json::to(PromptRequest{Uuid::random(), flow, clock->now() + 30}));
  TrafficSnapshot snapshot;
  snapshot.generatedAt = Date{800000000};
  snapshot.downBytesPerSecond = 100;
  server.push("trafficSnapshot:", json::to(snapshot));
  AppModel& model = app.model();
  ASSERT_TRUE(pump([&] {
    return model.centres().connectionLog().events().size() == 1 && model.centres().prompts().pending().size() == 1 &&
           model.centres().trafficFeed().latest() == snapshot;
  }));
}

}  // namespace
}  // namespace corvane
