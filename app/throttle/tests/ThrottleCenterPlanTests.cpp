// The throttle centre's plans and pushes: the plan made of the rules in force and the endpoints
// seen, the debounced push after new endpoints, edits saved and pushed, switching on and off, and
// the helper's failures kept as the message. The helper is a scripted daemon on the test's socket.

#include <gtest/gtest.h>
#include <unistd.h>

#include "FakeHelperRegistration.hpp"
#include "QtTestSupport.hpp"
#include "ScriptedHelper.hpp"
#include "TempFolder.hpp"
#include "corvane/app/throttle/ThrottleCenter.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::FakeRegistration;
using testing::ScriptedHelper;

FlowEvent outbound(std::string identifier, std::string address, std::uint16_t port) {
  FlowEvent flow;
  flow.id = Uuid::random();
  flow.app = AppIdentity{std::move(identifier), std::nullopt, "/usr/bin/x", std::nullopt};
  flow.remote.address = std::move(address);
  flow.remote.port = port;
  flow.direction = FlowDirection::outbound;
  return flow;
}

AppThrottleRule rule(std::string key, std::int64_t bits, bool enabled = true) {
  return {Uuid::random(), key, key, ThrottleRate::unclamped(bits), enabled};
}

TEST(ThrottlePlan, TargetsFollowTheRulesInForceThatHaveEndpoints) {
  ThrottleConfig config;
  config.apps = {rule("a", 8'000'000),        rule("b", 2'000'000),      rule("c", 5'000),
                 rule("d", 3'000'000, false), rule("e", 20'000'000'000), rule("f", 1'000'000)};
  ThrottleCenter::EndpointTable seen;
  const Date when{1};
  seen["b"] = {{{"10.0.0.2", 443}, when}, {{"10.0.0.2", 80}, when}};
  seen["a"] = {{{"2001:db8::1", 443}, when}};
  seen["c"] = {{{"10.0.0.3", 1}, when}};
  seen["d"] = {{{"10.0.0.4", 1}, when}};
  seen["e"] = {{{"10.0.0.5", 1}, when}};
  seen["f"] = {};

  ThrottlePlan plan = ThrottleCenter::planFor(config, std::nullopt, seen);
  ASSERT_EQ(plan.targets.size(), 3u) << "no target for a rule below the minimum, off, or without endpoints";
  EXPECT_EQ(plan.targets[0], (ThrottleTarget{8'000'000, {{"2001:db8::1", 443}}}));
  EXPECT_EQ(plan.targets[1].bitsPerSecond, 2'000'000);
  EXPECT_EQ(plan.targets[1].endpoints.size(), 2u) << "the same address on two ports is two endpoints";
  EXPECT_EQ(plan.targets[2], (ThrottleTarget{10'000'000'000, {{"10.0.0.5", 1}}})) << "sent as the maximum";
  EXPECT_EQ(plan.capBitsPerSecond, std::nullopt);
  EXPECT_EQ(plan.interface, std::nullopt);

  struct CapCase {
    ThrottleCap cap;
    std::optional<std::int64_t> sent;
  };
  for (const CapCase& c :
       {CapCase{{true, ThrottleRate(16'000'000)}, 16'000'000},
        CapCase{{true, ThrottleRate::unclamped(20'000'000'000)}, 10'000'000'000},
        CapCase{{true, ThrottleRate(5'000)}, std::nullopt}, CapCase{{false, ThrottleRate(16'000'000)}, std::nullopt}}) {
    config.cap = c.cap;
    EXPECT_EQ(ThrottleCenter::planFor(config, std::nullopt, {}).capBitsPerSecond, c.sent) << c.cap.rate.bitsPerSecond;
  }
  EXPECT_EQ(ThrottleCenter::planFor(ThrottleConfig{}, std::nullopt, seen), ThrottlePlan::empty())
      << "nothing to shape is still a plan: it stops the shaping";
}

TEST(ThrottleEndpointTable, EndpointsOlderThanTwelveHoursGoWithTheirEmptyPrograms) {
  ThrottleCenter::EndpointTable table;
  const Date now{100'000};
  table["a"] = {{{"10.0.0.1", 1}, Date{now.sinceReference - 43'200}},
                {{"10.0.0.2", 1}, Date{now.sinceReference - 43'201}}};
  table["b"] = {{{"10.0.0.3", 1}, Date{0}}};
  EXPECT_TRUE(ThrottleCenter::expire(table, now));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table["a"].size(), 1u) << "seen exactly at the cut-off stays";
  EXPECT_TRUE(table["a"].contains({"10.0.0.1", 1}));
  EXPECT_FALSE(ThrottleCenter::expire(table, now));
}

class ThrottleCenterPushTest : public ::testing::Test {
 protected:
  ThrottleCenterPushTest() {
    server.reply("applyPlan:withReply:", json::to(ThrottleHelperReply::success(ThrottlePlan::empty())));
    server.reply("clearWithReply:", json::to(ThrottleHelperReply::success(ThrottlePlan::empty())));
    server.reply("fetchStatusWithReply:", json::to(status));
  }

  std::unique_ptr<ThrottleCenter> makeCenter(
      HelperRegistration::Status registered = HelperRegistration::Status::enabled, bool demo = false) {
    ThrottleCenter::Setup setup;
    setup.clock = clock;
    setup.mainThread = scheduler;
    setup.store = ThrottleConfigStore(folder / "throttle.json", clock);
    setup.helper.isDemo = demo;
    setup.helper.registration = registration = std::make_shared<FakeRegistration>(registered);
    setup.helper.socketPath = socket;
    setup.helper.serverPolicy = IpcPeerPolicy{{::getuid()}, {}, false};
    setup.helper.background = [](std::function<void()> work) { work(); };
    return std::make_unique<ThrottleCenter>(std::move(setup));
  }
  // Waits for every request sent so far to be answered and its follow-up status to arrive.
  void settle(ThrottleCenter& center, std::size_t requests) {
    ASSERT_TRUE(testing::processEventsUntil([&] { return server.methods().size() >= requests; }));
    ASSERT_TRUE(testing::processEventsUntil([&] { return !center.helper().isWorking() && center.status(); }));
  }
  std::vector<std::string> applied() {
    std::vector<std::string> methods = server.methods();
    std::erase(methods, "fetchStatusWithReply:");
    return methods;
  }

  testing::TempFolder folder;
  std::filesystem::path socket = folder / "run" / "throttle.sock";
  ScriptedHelper server{socket};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<FakeRegistration> registration;
  ThrottleHelperStatus status{true, std::nullopt, 1, "1", std::nullopt};
};

TEST_F(ThrottleCenterPushTest, NewEndpointsWithinASecondAreOnePushAndAKnownOneNone) {
  const auto center = makeCenter();
  center->setLimit("org.example.sync", "Sync", 8'000'000);  // inactive: saved, not sent
  EXPECT_TRUE(server.methods().empty());
  center->setActive(true);
  settle(*center, 2);
  EXPECT_EQ(applied(), std::vector<std::string>{"applyPlan:withReply:"});

  for (int i = 0; i < 20; ++i) center->observeFlow(outbound("org.example.sync", "10.0.0." + std::to_string(i), 443));
  EXPECT_TRUE(center->isPushPending());
  scheduler->advance(999ms);
  EXPECT_EQ(applied().size(), 1u) << "nothing before the second has passed";
  scheduler->advance(1ms);
  settle(*center, 4);
  EXPECT_EQ(applied().size(), 2u) << "twenty new endpoints, one push";
  EXPECT_FALSE(center->isPushPending());

  center->observeFlow(outbound("org.example.sync", "10.0.0.3", 443));
  EXPECT_FALSE(center->isPushPending()) << "an endpoint already known does not push";
  EXPECT_EQ(center->status(), status);
}

TEST_F(ThrottleCenterPushTest, AnEndpointUnseenForTwelveHoursLeavesAtTheNextDebouncedPush) {
  const auto center = makeCenter();
  center->setActive(true);
  center->setLimit("org.example.sync", "Sync", 8'000'000);
  center->observeFlow(outbound("org.example.sync", "10.0.0.1", 443));
  scheduler->advance(1s);
  clock->advance(std::chrono::seconds(43'201));
  center->observeFlow(outbound("org.example.sync", "10.0.0.2", 443));
  scheduler->advance(1s);
  ASSERT_EQ(center->endpoints().at("org.example.sync").size(), 1u);
  EXPECT_TRUE(center->endpoints().at("org.example.sync").contains({"10.0.0.2", 443}));
}

TEST_F(ThrottleCenterPushTest, EditsAreSavedAndPushedAndTheUnitOnlySaved) {
  const auto center = makeCenter();
  center->setActive(true);
  center->setCapEnabled(true);
  center->setCapRate(5'000);
  EXPECT_EQ(center->config().cap.rate.bitsPerSecond, 0) << "below the minimum: no rate";
  center->setCapRate(16'000'000);
  center->setLimit("org.example.sync", "Sync", 8'000'000);
  center->setLimit("org.example.sync", "Sync app", 2'000'000);  // the same key: updated, not added
  center->setLimitEnabled("org.example.sync", false);
  center->setLimitEnabled("org.example.none", true);  // no rule: nothing
  center->removeLimit("org.example.none");            // no rule: still saved and pushed
  center->setPreferredUnit(RateUnit::kilobytesPerSecond);
  ASSERT_TRUE(testing::processEventsUntil([&] { return applied().size() == 8u; }));
  EXPECT_EQ(applied().size(), 8u) << "switch on, cap on, two rates, two limits, one switch, one removal";

  ASSERT_EQ(center->config().apps.size(), 1u);
  EXPECT_EQ(center->config().apps[0].label, "Sync app");
  EXPECT_FALSE(center->config().apps[0].enabled);
  const ThrottleConfig saved = ThrottleConfigStore(folder / "throttle.json", clock).load();
  EXPECT_EQ(saved, center->config());
  EXPECT_EQ(saved.preferredUnit, RateUnit::kilobytesPerSecond);

  // A centre made again reads what was saved; a limit set again on a disabled rule switches it on.
  const auto again = makeCenter();
  EXPECT_EQ(again->config(), saved);
  again->setLimit("org.example.sync", "Sync", 4'000'000);
  EXPECT_EQ(again->config().apps.size(), 1u);
  EXPECT_TRUE(again->config().apps[0].enabled);
}

TEST_F(ThrottleCenterPushTest, AFailedReplyIsTheMessageUntilTheNextOkPush) {
  const auto center = makeCenter();
  server.reply("applyPlan:withReply:", json::to(ThrottleHelperReply::failure("Could not configure the shaper pipe.")));
  center->setActive(true);
  ASSERT_TRUE(testing::processEventsUntil([&] { return center->message().has_value(); }));
  EXPECT_EQ(center->message(), "Could not configure the shaper pipe.");

  server.reply("applyPlan:withReply:", json::to(ThrottleHelperReply::success(ThrottlePlan::empty())));
  center->setCapEnabled(true);
  ASSERT_TRUE(testing::processEventsUntil([&] { return !center->message().has_value(); }));

  // Switching off clears the shaping; a failed clear is kept, and the status read after it.
  server.reply("clearWithReply:", json::to(ThrottleHelperReply::failure("Could not load the shaping rules.")));
  center->setActive(false);
  ASSERT_TRUE(testing::processEventsUntil([&] { return center->message().has_value(); }));
  EXPECT_EQ(center->message(), "Could not load the shaping rules.");
  ASSERT_TRUE(testing::processEventsUntil([&] { return server.methods().back() == "fetchStatusWithReply:"; }));
  EXPECT_NE(std::find(server.methods().begin(), server.methods().end(), "clearWithReply:"), server.methods().end());
}

TEST_F(ThrottleCenterPushTest, NoPlanGoesOutWhileOffInTheDemoOrWithoutAnEnabledHelper) {
  {
    const auto off = makeCenter();
    off->setLimit("org.example.sync", "Sync", 8'000'000);
    off->observeFlow(outbound("org.example.sync", "10.0.0.1", 443));
    off->setActive(false);  // already off: nothing is sent
    EXPECT_FALSE(off->isPushPending());
  }
  {
    const auto disabled = makeCenter(HelperRegistration::Status::disabled);
    disabled->setActive(true);
    disabled->setCapEnabled(true);
    EXPECT_EQ(disabled->message(), std::nullopt) << "a helper not installed is its state, not a message";
  }
  {
    const auto demo = makeCenter(HelperRegistration::Status::enabled, true);
    demo->setActive(true);
    demo->setLimit("org.example.sync", "Sync", 8'000'000);
    demo->observeFlow(outbound("org.example.sync", "10.0.0.1", 443));
    scheduler->advance(1s);
    EXPECT_EQ(demo->status(), std::nullopt);
  }
  EXPECT_TRUE(server.methods().empty());
  EXPECT_EQ(server.accepted, 0);
}

}  // namespace
}  // namespace corvane
