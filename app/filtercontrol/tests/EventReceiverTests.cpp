// The filter's events, pushed by a fake filter service, reaching the application's parts.

#include "corvane/app/EventReceiver.hpp"

#include <gtest/gtest.h>

#include "XPCClientTestSupport.hpp"
#include "corvane/app/ModuleManager.hpp"
#include "corvane/platform/SystemResolverSource.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;

FlowEvent flow(std::uint16_t port, std::string path = "/usr/bin/curl") {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = Date{800000000};
  event.app.path = std::move(path);
  event.remote.address = "192.0.2.7";
  event.remote.port = port;
  event.transport = TransportProtocol::udp;
  event.direction = FlowDirection::outbound;
  event.verdict = Verdict::allow;
  return event;
}

std::vector<int> loggedPorts(const ConnectionLog& log) {
  std::vector<int> out;
  for (const FlowEvent& event : log.events()) out.push_back(event.remote.port);
  return out;
}

PromptRequest promptUntil(Date deadline) {
  PromptRequest prompt;
  prompt.id = Uuid::random();
  prompt.event = flow(443);
  prompt.deadline = deadline;
  return prompt;
}

struct Harness : ClientHarness {
  InboundBlockStore inboundBlocks() const { return InboundBlockStore(folder.path() / "inbound-blocks.json", clock); }
  // The modules as the application makes them, over this harness's rules.
  std::unique_ptr<ModuleManager> makeModules() {
    return std::make_unique<ModuleManager>(
        rules.get(), clock, std::make_shared<SystemResolvers>(std::make_shared<FixedSystemResolverSource>()),
        inboundBlocks());
  }

  // A push and a marker behind it: once the marker's version answer arrived, the push was
  // handed over too (one connection delivers in order).
  void pushAndWait(const std::string& event, const json::Value& data) {
    server->push(event, data);
    bool answered = false;
    client->fetchFilterVersion([&](std::optional<std::string>) { answered = true; });
    ASSERT_TRUE(pump([&] { return answered; }));
  }
};

TEST(EventReceiver, FlowsReachTheConnectionLogInOrderAndUndecodableOnesAreDropped) {
  Harness h;
  ASSERT_TRUE(h.connectAndSettle());
  json::Value extra = json::to(flow(1));
  extra["somethingNew"] = "ignored";
  json::Value missing = json::to(flow(2));
  missing.erase("app");
  h.server->push("flowEvent:", extra);
  h.server->push("flowEvent:", missing);
  h.server->push("flowEvent:", json::Value::array());  // not even an object
  h.pushAndWait("flowEvent:", json::to(flow(3)));
  EXPECT_EQ(loggedPorts(h.log), (std::vector<int>{3, 1}));
}

TEST(EventReceiver, FlowsAndDNSAnswersAlsoReachTheModulesOnceTheyAreHandedOver) {
  Harness h;
  ASSERT_TRUE(h.connectAndSettle());
  DNSActivity activity;
  activity.id = Uuid::random();
  activity.date = Date{800000000};
  activity.name = "example.com";
  // Before the module manager exists: the connection log only, nothing for DNS.
  h.pushAndWait("flowEvent:", json::to(flow(53)));
  h.pushAndWait("dnsActivity:", json::to(activity));

  const std::unique_ptr<ModuleManager> modules = h.makeModules();
  h.client->attach(modules.get());
  modules->dns().setActive(true);
  modules->throttle().setActive(true);
  modules->throttle().setRules({ThrottleCenter::Rule{"/usr/bin/curl"}});

  h.pushAndWait("flowEvent:", json::to(flow(53)));
  h.pushAndWait("dnsActivity:", json::to(activity));
  EXPECT_EQ(loggedPorts(h.log), (std::vector<int>{53, 53}));
  ASSERT_EQ(modules->dns().queryLog().size(), 2u);  // the bypass of the second flow, then the answer
  EXPECT_TRUE(std::holds_alternative<DNSActivity>(modules->dns().queryLog().front()));
  EXPECT_TRUE(std::holds_alternative<DNSCenter::Bypass>(modules->dns().queryLog().back()));
  EXPECT_EQ(modules->throttle().endpoints().at("/usr/bin/curl").size(), 1u);

  // The DNS module off: its answers are dropped there.
  modules->dns().setActive(false);
  h.pushAndWait("dnsActivity:", json::to(activity));
  EXPECT_TRUE(modules->dns().queryLog().empty());
}

TEST(EventReceiver, APromptIsQueuedOnceAndLeavesAtItsDeadlineEvenWhenSentTwice) {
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

TEST(EventReceiver, APromptAnsweredBeforeItsDeadlineGoesOutAndTheLaterRemovalDoesNothing) {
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

TEST(EventReceiver, APromptWhoseDeadlinePassedIsQueuedAndRemovedOnTheNextTurn) {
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

TEST(EventReceiver, ARuleChangeReplacesTheRulesShownWithoutSendingThemBack) {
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

TEST(EventReceiver, TrafficSnapshotsArePublishedAndAnUndecodableOneLeavesTheLatest) {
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

TEST(EventReceiver, AttachingTheModulesWhileRegisteredSendsTheirStateAtOnce) {
  Harness h;
  ASSERT_TRUE(h.connectAndSettle());
  const std::vector<InboundBlockList::Entry> blocks{{22, TransportProtocol::tcp, std::nullopt}};
  ASSERT_TRUE(h.inboundBlocks().save(blocks));
  const std::unique_ptr<ModuleManager> modules = h.makeModules();
  modules->blocklist().setTrackerDomains({"tracker.example"});
  h.client->attach(modules.get());
  ASSERT_TRUE(h.pump([&] {
    return h.server->count("updateTrackerList:withReply:") == 1 && h.server->count("updateInboundBlocks:withReply:") == 1;
  }));
  EXPECT_EQ(h.server->lastArgs("updateTrackerList:withReply:")->at(0), json::Value::array({"tracker.example"}));
  EXPECT_EQ(h.server->lastArgs("updateInboundBlocks:withReply:")->at(0),
            json::writeRecords(blocks, json::DateForm::referenceSeconds));
  EXPECT_EQ(modules->blocklist().rebuildRequests(), 1u) << "nothing merged yet: a rebuild is asked for";

  // And after every registration, in the order the link sends them.
  h.server->dropConnections();
  ASSERT_TRUE(h.pump([&] { return h.client->isReconnectPending(); }));
  h.scheduler->advance(1s);
  ASSERT_TRUE(h.pump([&] { return h.server->count("updateInboundBlocks:withReply:") == 2; }));
  EXPECT_EQ(h.server->count("updateTrackerList:withReply:"), 2u);
}

}  // namespace
}  // namespace corvane
