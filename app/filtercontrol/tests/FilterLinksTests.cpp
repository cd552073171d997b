// The links over the filter client as parts that come and go: a replaced link is never called back
// by a request it sent, a link whose client is gone sends nothing and says so, and each link is
// set in its centre by the one wiring the application uses.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "EventTestSupport.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::allowRule;
using testing::ClientHarness;
using testing::ports;

TEST(FilterLinks, AReplacedRulesLinkIgnoresTheAnswerToWhatItSent) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  h.server->silence("updateRules:withReply:");
  h.server->silence("fetchSettingsWithReply:");
  h.rules->setRules({allowRule(1)});
  FilterSettings changed = h.rules->settings();
  changed.promptTimeout = 50;
  h.rules->updateSettings(changed);
  ASSERT_TRUE(h.pump([&] {
    return h.server->heldRequest("updateRules:withReply:") && h.server->heldRequest("fetchSettingsWithReply:");
  }));

  // The application swaps the link while both answers are on their way.
  QSignalSpy notApplied(h.rules.get(), &RulesClient::settingsNotApplied);
  const std::weak_ptr<FilterRulesLink> old = h.rulesLink;
  h.rulesLink = std::make_shared<FilterRulesLink>(h.client.get(), h.rules.get(), h.defaults);
  h.rules->setLink(h.rulesLink);
  ASSERT_TRUE(old.expired()) << "the rules client held the old link alone";

  h.server->reply(*h.server->heldRequest("updateRules:withReply:"), json::Value(false));
  h.server->reply(*h.server->heldRequest("fetchSettingsWithReply:"), json::to(h.filterSettings));
  bool behind = false;
  h.client->fetchFilterVersion([&](std::optional<std::string>) { behind = true; });
  ASSERT_TRUE(h.pump([&] { return behind; }));
  EXPECT_EQ(h.server->count("fetchRulesWithReply:"), 1u) << "a refusal to the old link reads nothing back";
  EXPECT_EQ(h.server->count("updateSettings:withReply:"), 0u) << "the old link's settings push ends with it";
  EXPECT_EQ(notApplied.count(), 0);
  EXPECT_EQ(ports(h.rules->rules()), std::vector<int>{1});
}

TEST(FilterLinks, LinksWhoseClientIsGoneSendNothingAndSaySo) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  h.client.reset();

  QSignalSpy notApplied(h.rules.get(), &RulesClient::settingsNotApplied);
  QSignalSpy notAdded(h.rules.get(), &RulesClient::sessionRuleNotAdded);
  h.rules->setRules({allowRule(7)});
  h.rules->setPromptTimeout(44);
  h.rules->addSessionRule(allowRule(8));
  h.prompts.resolve(Uuid::random(), PromptDecision{Verdict::allow, RuleScope::once, RuleGranularity::app});
  std::optional<bool> locked;
  h.rulesLink->setUpdateLock(Date{900000000}, [&](bool ok) { locked = ok; });
  std::optional<json::Value> ca = json::Value::object();
  h.inspectorLink->inspectorCA("status", [&](std::optional<json::Value> answer) { ca = answer; });
  std::optional<InspectorProxyLink::Failure> loadFailure;
  h.inspectorLink->load([&](std::expected<InspectorSettings, InspectorProxyLink::Failure> answer) {
    if (!answer) loadFailure = answer.error();
  });

  EXPECT_EQ(ports(h.rules->rules()), std::vector<int>{7}) << "the change still applies locally";
  ASSERT_EQ(notApplied.count(), 1);
  EXPECT_EQ(notApplied.at(0).at(0).toString(),
            "The filter is not connected. The change is sent when it connects again.");
  EXPECT_EQ(notAdded.count(), 1);
  EXPECT_EQ(locked, std::optional<bool>(false));
  EXPECT_EQ(ca, std::nullopt);
  EXPECT_EQ(loadFailure, InspectorProxyLink::Failure::notConnected);
  h.scheduler->advance(60s);
  for (const char* method : {"updateRules:withReply:", "updateSettings:withReply:", "addSessionRule:withReply:",
                             "respondToPrompt:decision:", "inspectorCA:withReply:"}) {
    EXPECT_EQ(h.server->count(method), 0u) << method;
  }
}

TEST(FilterLinks, ThePromptLinkQueuesTheFiltersPromptsWhileTheCentreExists) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  auto other = std::make_unique<PromptCenter>(h.scheduler, h.clock);
  other->setLink(std::make_shared<FilterPromptLink>(h.client.get(), other.get()));
  PromptRequest prompt;
  prompt.id = Uuid::random();
  prompt.event = testing::udpFlow(443);
  prompt.deadline = h.clock->now() + 30;
  other.reset();  // its link's delivery ends with it
  h.server->push("promptRequest:", json::to(prompt));
  bool behind = false;
  h.client->fetchFilterVersion([&](std::optional<std::string>) { behind = true; });
  ASSERT_TRUE(h.pump([&] { return behind; }));
  ASSERT_EQ(h.prompts.pending().size(), 1u) << "the harness's centre still gets it";
  EXPECT_EQ(h.prompts.pending().front().id, prompt.id);
}

}  // namespace
}  // namespace corvane
