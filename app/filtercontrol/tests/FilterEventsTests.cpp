// The filter's events, pushed by a fake filter service, reaching the application's parts through
// their links (the prompt centre, which takes a prompt off at its deadline, the connection log, the
// rules client, the traffic feed, the linked modules). How they reach the module manager is in
// app/modules/tests/ModuleManagerFilterLinkTests.cpp.

#include <gtest/gtest.h>

#include "EventTestSupport.hpp"
#include "corvane/app/filtercontrol/LinkedModules.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Harness = testing::EventHarness;
using testing::loggedPorts;
using testing::udpFlow;

PromptRequest promptUntil(Date deadline) {
  PromptRequest prompt;
  prompt.id = Uuid::random();
  prompt.event = udpFlow(443);
  prompt.deadline = deadline;
  return prompt;
}

TEST(FilterEvents, FlowsReachTheConnectionLogInOrderAndUndecodableOnesAreDropped) {
  Harness h;
  ASSERT_TRUE(h.connectAndSettle());
  json::Value extra = json::to(udpFlow(1));
  extra["somethingNew"] = "ignored";
  json::Value missing = json::to(udpFlow(2));
  missing.erase("app");
  h.server->push("flowEvent:", extra);
  h.server->push("flowEvent:", missing);
  h.server->push("flowEvent:", json::Value::array());  // not even an object
  h.pushAndWait("flowEvent:", json::to(udpFlow(3)));
  EXPECT_EQ(loggedPorts(h.log), (std::vector<int>{3, 1}));
}

TEST(FilterEvents, APromptIsQueuedOnceAndLeavesAtItsDeadlineEvenWhenSentTwice) {
  Harness h;
  ASSERT_TRUE(h.connectAndSettle());
  const PromptRequest prompt = promptUntil(h.clock->now() + 30);
  h.server->push("promptRequest:", json::to(prompt));
  h.pushAndWait("promptRequest:", json::to(prompt));
  ASSERT_EQ(h.prompts.pending().size(), 1u);
  EXPECT_EQ(h.prompts.pending().front().event.remote.port, 443);

  h.scheduler->advance(30s - 1ms);
  EXPECT_EQ(h.prompts.pending().size(), 1u);
  h.scheduler->advance(1ms);
  EXPECT_TRUE(h.prompts.pending().empty());
  EXPECT_EQ(h.server->count("respondToPrompt:decision:"), 0u) << "the application sends no answer for it";
}

TEST(FilterEvents, APromptAnsweredBeforeItsDeadlineGoesOutAndTheLaterRemovalDoesNothing) {
  Harness h;
  ASSERT_TRUE(h.connectAndSettle());
  const PromptRequest prompt = promptUntil(h.clock->now() + 30);
  h.pushAndWait("promptRequest:", json::to(prompt));
  h.scheduler->advance(10s);
  h.prompts.resolve(prompt.id, PromptDecision{Verdict::deny, RuleScope::once, RuleGranularity::app});
  ASSERT_TRUE(h.pump([&] { return h.server->count("respondToPrompt:decision:") == 1; }));
  int changes = 0;
  QObject::connect(&h.prompts, &PromptCenter::pendingChanged, [&] { ++changes; });
  h.scheduler->advance(20s);
  EXPECT_EQ(changes, 0);
}

TEST(FilterEvents, APromptWhoseDeadlinePassedIsQueuedAndRemovedOnTheNextTurn) {
  Harness h;
  ASSERT_TRUE(h.connectAndSettle());
  const PromptRequest prompt = promptUntil(h.clock->now() - 5);
  int changes = 0;
  QObject::connect(&h.prompts, &PromptCenter::pendingChanged, [&] { ++changes; });
  h.pushAndWait("promptRequest:", json::to(prompt));
  h.scheduler->advance(0s);
  EXPECT_TRUE(h.prompts.pending().empty());
  EXPECT_EQ(changes, 2);
}

TEST(FilterEvents, ARuleChangeReplacesTheRulesShownWithoutSendingThemBack) {
  Harness h;
  ASSERT_TRUE(h.connectAndSettle());
  Rule rule;
  rule.id = Uuid::random();
  rule.app = AppMatcher::path("/usr/bin/curl");
  rule.action = Verdict::allow;
  h.pushAndWait("rulesChanged:", json::writeRecords(std::vector<Rule>{rule}, json::DateForm::referenceSeconds));
  ASSERT_EQ(h.rules->rules().size(), 1u);
  EXPECT_EQ(h.rules->rules().front().id, rule.id);
  // A list that does not decode changes nothing; an empty one empties the rules.
  h.pushAndWait("rulesChanged:", json::Value::array({json::Value::object({{"id", "not a uuid"}})}));
  EXPECT_EQ(h.rules->rules().size(), 1u);
  h.pushAndWait("rulesChanged:", json::Value::array());
  EXPECT_TRUE(h.rules->rules().empty());
  EXPECT_EQ(h.server->count("updateRules:withReply:"), 0u);
}

TEST(FilterEvents, TrafficSnapshotsArePublishedAndAnUndecodableOneLeavesTheLatest) {
  Harness h;
  ASSERT_TRUE(h.connectAndSettle());
  TrafficSnapshot snapshot;
  snapshot.generatedAt = Date{800000000};
  snapshot.downBytesPerSecond = 100;
  h.pushAndWait("trafficSnapshot:", json::to(snapshot));
  EXPECT_EQ(h.feed.latest(), snapshot);
  json::Value broken = json::to(snapshot);
  broken["totalUpBytes"] = "many";
  h.pushAndWait("trafficSnapshot:", broken);
  EXPECT_EQ(h.feed.latest(), snapshot);
}

// All the link needs of the modules: this stand-in records what it is handed.
struct RecordingModules : LinkedModules {
  void installSenders(Senders installed) override { senders = std::move(installed); }
  void resendBlocklist() override { ++resends; }
  const InboundBlockList& inboundBlocks() const override { return blocks; }
  void observeFlow(const FlowEvent& flow) override { flows.push_back(flow.remote.port); }
  void recordDNSActivity(const DNSActivity& activity) override { answers.push_back(activity.name); }

  Senders senders;
  InboundBlockList blocks;
  std::size_t resends = 0;
  std::vector<int> flows;
  std::vector<std::string> answers;
};

TEST(FilterEvents, FlowsAndDNSAnswersReachTheLinkedModulesAndTheirStateGoesOutWhenAttached) {
  Harness h;
  ASSERT_TRUE(h.connectAndSettle());
  RecordingModules modules;
  modules.blocks.entries = {{22, TransportProtocol::tcp, std::nullopt}};
  h.client->attach(&modules);
  EXPECT_TRUE(modules.senders.tracker && modules.senders.index && modules.senders.inbound);
  EXPECT_EQ(modules.resends, 1u);
  ASSERT_TRUE(h.pump([&] { return h.server->count("updateInboundBlocks:withReply:") == 1; }));

  const DNSActivity activity = testing::dnsAnswer("example.com");
  h.pushAndWait("flowEvent:", json::to(udpFlow(53)));
  h.pushAndWait("dnsActivity:", json::to(activity));
  EXPECT_EQ(modules.flows, (std::vector<int>{53}));
  EXPECT_EQ(modules.answers, (std::vector<std::string>{"example.com"}));

  modules.senders.tracker({"tracker.example"});
  ASSERT_TRUE(h.pump([&] { return h.server->count("updateTrackerList:withReply:") == 1; }));
}

}  // namespace
}  // namespace corvane
