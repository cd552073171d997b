#include "corvane/app/filtercontrol/XPCClient.hpp"

#include <gtest/gtest.h>
#include <QSignalSpy>

#include "XPCClientTestSupport.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::allowRule;
using testing::ClientHarness;
using testing::ports;

json::Value rulesJson(const std::vector<Rule>& rules) {
  return json::writeRecords(rules, json::DateForm::referenceSeconds);
}

// ---------------------------------------------------------------------------------------------
// Registration and what follows it

TEST(XPCClientConnection, RegistersThenFetchesRulesAndSettingsAndChecksInOnceConnected) {
  ClientHarness h;
  h.filterSettings.promptTimeout = 42;
  h.server->answer("fetchSettingsWithReply:", json::to(h.filterSettings));
  h.server->answer("fetchRulesWithReply:", rulesJson({allowRule(443)}));
  int connectedRuns = 0;
  int changes = 0;
  QObject::connect(h.client.get(), &XPCClient::isConnectedChanged, [&] { ++changes; });
  QObject::connect(h.client.get(), &XPCClient::connected, [&] {
    ++connectedRuns;
    h.client->appCheckIn([](std::optional<CrashWatchStatus>) {});
  });
  ASSERT_TRUE(h.connectAndSettle());
  // The settings' arrival has the Inspector's proxy read the filter's own Inspector settings
  // once: the last call, after the check-in the registration's answer asked for.
  ASSERT_TRUE(h.pump([&] {
    return h.rules->rules().size() == 1 && h.server->count("appCheckInWithReply:") == 1 &&
           h.server->count("fetchSettingsWithReply:") == 2;
  }));

  const std::vector<std::string> methods = h.server->methods();
  const std::vector<std::string> expected{"registerWithReply:", "fetchRulesWithReply:", "fetchSettingsWithReply:",
                                          "appCheckInWithReply:", "fetchSettingsWithReply:"};
  EXPECT_EQ(methods, expected);
  EXPECT_EQ(connectedRuns, 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(ports(h.rules->rules()), std::vector<int>{443});
  EXPECT_EQ(h.rules->settings().promptTimeout, 42);
  EXPECT_EQ(h.logCount("registered with the filter"), 1u);
  EXPECT_EQ(h.client->backoff(), 1000ms);
}

TEST(XPCClientConnection, TrafficMeasurementIsSwitchedOnOnceAtTheFirstRegistrationEver) {
  struct Case {
    bool flagSet;
    bool filterMeasures;
    bool expectPush;
  };
  for (const Case& c : {Case{false, false, true}, Case{false, true, false}, Case{true, false, false}}) {
    SCOPED_TRACE(::testing::Message() << "flag " << c.flagSet << " measuring " << c.filterMeasures);
    ClientHarness h;
    if (c.flagSet) {
      ASSERT_TRUE(h.defaults->setBool(FilterRulesLink::trafficDefaultAppliedKey, true));
    }
    h.filterSettings.measureTraffic = c.filterMeasures;
    h.server->answer("fetchSettingsWithReply:", json::to(h.filterSettings));
    // The filter keeps what it is sent, so the read-back after the push shows it.
    h.server->answer("updateSettings:withReply:", [&](const json::Value& args) -> std::optional<json::Value> {
      h.server->answer("fetchSettingsWithReply:", args.at(0));
      return json::Value(true);
    });
    ASSERT_TRUE(h.connectAndSettle());
    if (c.expectPush) {
      ASSERT_TRUE(h.pump(
          [&] { return h.server->count("updateSettings:withReply:") == 1 && !h.rulesLink->hasPendingSettings(); }));
      EXPECT_TRUE(h.server->lastArgs("updateSettings:withReply:")->at(0)["measureTraffic"].get<bool>());
      EXPECT_TRUE(h.rules->settings().measureTraffic);
    } else {
      EXPECT_EQ(h.server->count("updateSettings:withReply:"), 0u);
      EXPECT_EQ(h.rules->settings().measureTraffic, c.filterMeasures);
    }
    EXPECT_EQ(h.defaults->boolValue(FilterRulesLink::trafficDefaultAppliedKey), std::optional<bool>(true));
  }
}

TEST(XPCClientConnection, ARefusedRegistrationIsADrop) {
  ClientHarness h;
  h.server->answer("registerWithReply:", json::Value(false));
  ASSERT_TRUE(h.server->listen());
  h.client->start();
  ASSERT_TRUE(h.pump([&] { return h.client->isReconnectPending(); }));
  EXPECT_FALSE(h.client->isConnected());
  EXPECT_FALSE(h.client->hasConnection());
  EXPECT_EQ(h.logLines("reconnecting in"), std::vector<std::string>{"reconnecting in 1 s"});
}

// The filter refuses a registration only while another instance holds the app role: said once,
// however often the link tries again.
TEST(XPCClientConnection, ARefusedRegistrationSaysAnotherInstanceAnswersOnce) {
  ClientHarness h;
  h.server->answer("registerWithReply:", json::Value(false));
  QSignalSpy another(h.client.get(), &XPCClient::anotherInstanceAnswers);
  ASSERT_TRUE(h.server->listen());
  h.client->start();
  ASSERT_TRUE(h.pump([&] { return another.count() == 1; }));
  h.client->reconnectNow();
  ASSERT_TRUE(h.pump([&] { return h.client->isReconnectPending(); }));
  EXPECT_EQ(another.count(), 1);
  EXPECT_EQ(
      h.logLines("Corvane is already running"),
      std::vector<std::string>{"Corvane is already running: the filter answers another instance of it for this user."});
}

// ---------------------------------------------------------------------------------------------
// Reconnection

TEST(XPCClientConnection, ReconnectsAfterOneTwoFourEightSixteenThenEveryThirtySecondsAndFromOneAfterRegistering) {
  ClientHarness h;
  h.client->start();  // nobody listens yet
  ASSERT_TRUE(h.pump([&] { return h.client->isReconnectPending(); }));
  const std::int64_t firstGeneration = h.client->generation();

  const std::vector<std::chrono::milliseconds> delays{1s, 2s, 4s, 8s, 16s, 30s, 30s};
  std::int64_t generation = firstGeneration;
  for (const auto delay : delays) {
    SCOPED_TRACE(delay.count());
    h.scheduler->advance(delay - 1ms);
    h.scheduler->runPending();
    EXPECT_EQ(h.client->generation(), generation) << "no attempt before the delay passed";
    h.scheduler->advance(1ms);
    ASSERT_TRUE(h.pump([&] { return h.client->isReconnectPending(); }));
    EXPECT_GT(h.client->generation(), generation) << "an attempt exactly at the delay";
    generation = h.client->generation();
  }
  const std::vector<std::string> expectedLines{"reconnecting in 1 s",  "reconnecting in 2 s",  "reconnecting in 4 s",
                                               "reconnecting in 8 s",  "reconnecting in 16 s", "reconnecting in 30 s",
                                               "reconnecting in 30 s", "reconnecting in 30 s"};
  EXPECT_EQ(h.logLines("reconnecting in"), expectedLines);

  // The filter comes: the next attempt registers, and the next drop waits 1 s again.
  ASSERT_TRUE(h.server->listen());
  h.scheduler->advance(30s);
  ASSERT_TRUE(h.pump([&] { return h.client->isConnected(); }));
  EXPECT_EQ(h.client->backoff(), 1000ms);
  h.server->dropConnections();
  ASSERT_TRUE(h.pump([&] { return h.client->isReconnectPending(); }));
  EXPECT_EQ(h.logLines("reconnecting in").back(), "reconnecting in 1 s");
  EXPECT_FALSE(h.client->isConnected());
  h.scheduler->advance(1s);
  ASSERT_TRUE(h.pump([&] { return h.client->isConnected(); }));
}

TEST(XPCClientConnection, TheVersionedNameIsTriedFirstThenThePlainOneAtOnceThenBothAfterTheDelay) {
  ClientHarness h({"test.filter.2.10.3", testing::testService});
  h.client->start();
  ASSERT_TRUE(h.pump([&] { return h.client->isReconnectPending(); }));
  EXPECT_EQ(h.logLines("trying "), std::vector<std::string>{"trying test.filter"});
  EXPECT_EQ(h.logLines("reconnecting in"), std::vector<std::string>{"reconnecting in 1 s"});
  EXPECT_EQ(h.client->serviceIndex(), 0u) << "back to the versioned name after both failed";

  // Only the plain name answers: reached without delay after the versioned one failed, and kept.
  ASSERT_TRUE(h.server->listen());
  h.scheduler->advance(1s);
  ASSERT_TRUE(h.pump([&] { return h.client->isConnected(); }));
  EXPECT_EQ(h.client->serviceIndex(), 1u);
  EXPECT_EQ(h.logLines("trying ").size(), 2u);

  // A drop after registering keeps the name that worked and tries no other.
  h.server->dropConnections();
  ASSERT_TRUE(h.pump([&] { return h.client->isReconnectPending(); }));
  EXPECT_EQ(h.client->serviceIndex(), 1u);
  EXPECT_EQ(h.logLines("trying ").size(), 2u);
  h.scheduler->advance(1s);
  ASSERT_TRUE(h.pump([&] { return h.client->isConnected(); }));
  EXPECT_EQ(h.server->connections(), 2u);
}

TEST(XPCClientConnection, ReconnectNowWhileWaitingConnectsAtOnceWithTheDelaysFromOneAgain) {
  ClientHarness h;
  h.client->start();
  ASSERT_TRUE(h.pump([&] { return h.client->isReconnectPending(); }));
  h.scheduler->advance(1s);
  ASSERT_TRUE(h.pump([&] { return h.logLines("reconnecting in").size() == 2; }));
  EXPECT_EQ(h.client->backoff(), 4000ms);

  // Still nobody there: the failed attempt waits 1 s, not 4 s.
  h.client->reconnectNow();
  ASSERT_TRUE(h.pump([&] { return h.logLines("reconnecting in").size() == 3; }));
  EXPECT_EQ(h.logLines("reconnecting in").back(), "reconnecting in 1 s");

  ASSERT_TRUE(h.server->listen());
  h.client->reconnectNow();
  ASSERT_TRUE(h.pump([&] { return h.client->isConnected(); }));
  // The cancelled reconnection does not fire later.
  const std::int64_t generation = h.client->generation();
  h.scheduler->advance(60s);
  h.scheduler->runPending();
  EXPECT_EQ(h.client->generation(), generation);
  // Registered: nothing to do.
  h.client->reconnectNow();
  EXPECT_EQ(h.client->generation(), generation);
  EXPECT_EQ(h.server->connections(), 1u);
}

TEST(XPCClientConnection, ALostConnectionPublishesTheEmptySnapshotOnceAndOnlyWhenTrafficWasShown) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  TrafficSnapshot busy;
  busy.generatedAt = Date{800000000};
  busy.totalUpBytes = 10;
  h.server->push("trafficSnapshot:", json::to(busy));
  ASSERT_TRUE(h.pump([&] { return h.feed.latest() == busy; }));
  int published = 0;
  h.feed.subscribe([&](const TrafficSnapshot&) { ++published; });

  h.server->dropConnections();
  ASSERT_TRUE(h.pump([&] { return h.client->isReconnectPending(); }));
  EXPECT_EQ(h.feed.latest(), TrafficSnapshot::empty());
  EXPECT_EQ(published, 1);
  EXPECT_EQ(h.logLines("reconnecting in").size(), 1u);

  // Already empty: the next drop publishes nothing.
  h.scheduler->advance(1s);
  ASSERT_TRUE(h.pump([&] { return h.client->isConnected(); }));
  h.server->dropConnections();
  ASSERT_TRUE(h.pump([&] { return h.client->isReconnectPending(); }));
  EXPECT_EQ(published, 1);
}

TEST(XPCClientConnection, RepliesAndEventsOfAReplacedConnectionDoNothing) {
  ClientHarness h;
  h.server->silence("fetchRulesWithReply:");
  h.server->silence("appCheckInWithReply:");
  ASSERT_TRUE(h.connectAndSettle());
  h.client->appCheckIn([](std::optional<CrashWatchStatus>) {});
  ASSERT_TRUE(h.pump(
      [&] { return h.server->heldRequest("fetchRulesWithReply:") && h.server->heldRequest("appCheckInWithReply:"); }));
  std::vector<std::vector<int>> adopted;
  QObject::connect(h.rules.get(), &RulesClient::rulesChanged, [&] { adopted.push_back(ports(h.rules->rules())); });

  // The refused check-in replaces the connection; what the old one sent after it arrives on the
  // main thread later, and must do nothing there.
  h.server->reply(*h.server->heldRequest("appCheckInWithReply:"), json::Value());
  h.server->reply(*h.server->heldRequest("fetchRulesWithReply:"), rulesJson({allowRule(2)}));
  FlowEvent flow;
  flow.id = Uuid::random();
  h.server->push("flowEvent:", json::to(flow));
  ASSERT_TRUE(testing::eventually([&] { return h.scheduler->pendingTasks() >= 3; }));
  h.server->answer("fetchRulesWithReply:", rulesJson({allowRule(3)}));
  h.scheduler->runPending();
  ASSERT_TRUE(h.pump([&] { return h.client->isConnected() && !adopted.empty(); }));
  EXPECT_EQ(adopted, (std::vector<std::vector<int>>{{3}}));
  EXPECT_TRUE(h.log.events().empty());
  EXPECT_EQ(h.server->connections(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Check-in refusal

TEST(XPCClientConnection, AnEmptyCheckInSetsTheRefusalLogsOnceAndReconnectsOnceUntilAnAcceptedCheckIn) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  h.server->answer("appCheckInWithReply:", json::Value());
  std::vector<bool> delivered;
  auto checkIn = [&] {
    h.client->appCheckIn([&](std::optional<CrashWatchStatus> status) { delivered.push_back(status.has_value()); });
  };

  checkIn();
  ASSERT_TRUE(h.pump([&] { return delivered.size() == 1 && h.client->isConnected() && h.server->connections() == 2; }));
  EXPECT_TRUE(h.client->refusedByFilter());
  checkIn();
  ASSERT_TRUE(h.pump([&] { return delivered.size() == 2; }));
  EXPECT_EQ(delivered, (std::vector<bool>{false, false}));
  const char* fault = "the filter did not recognise this app at check-in; its rules and settings are not applied";
  EXPECT_EQ(h.logCount(fault), 1u);
  EXPECT_EQ(h.server->connections(), 2u) << "a second refusal makes no further connection";

  // Accepted: both flags cleared, so a later refusal reconnects once more.
  h.server->answer("appCheckInWithReply:", json::to(CrashWatchStatus{}));
  checkIn();
  ASSERT_TRUE(h.pump([&] { return delivered.size() == 3; }));
  EXPECT_TRUE(delivered.back());
  EXPECT_FALSE(h.client->refusedByFilter());
  h.server->answer("appCheckInWithReply:", json::Value());
  checkIn();
  ASSERT_TRUE(h.pump([&] { return delivered.size() == 4 && h.server->connections() == 3 && h.client->isConnected(); }));
  EXPECT_EQ(h.logCount(fault), 2u);
}

}  // namespace
}  // namespace corvane
