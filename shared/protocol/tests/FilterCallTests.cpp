// Requests decoded into their typed records: every request into the record named after it with
// its arguments as the clients send them, and arguments that are not their records refused with
// a sentence naming the request and the argument.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/protocol/FilterCall.hpp"

namespace corvane {
namespace {

using json::Value;

Rule datedRule() {
  Rule rule;
  rule.id = Uuid::parse("3F2504E0-4F89-11D3-9A0C-0305E82C3301").value();
  rule.app = AppMatcher::signedBy("org.mozilla.firefox", "BROWSER123");
  rule.host = HostMatcher::exact("example.com");
  rule.action = Verdict::deny;
  rule.createdAt = Date{700'000'000};
  rule.expiresAt = Date{800'000'000.5};
  return rule;
}

Value rulesValue(const std::vector<Rule>& rules, json::DateForm form = json::DateForm::referenceSeconds) {
  return json::writeRecords(rules, form);
}

FilterCall decoded(FilterRequest request, std::vector<Value> args) {
  json::Result<FilterCall> call = decodeFilterCall(schema(request), args);
  EXPECT_TRUE(call.has_value()) << schema(request).selector << ": " << (call ? "" : call.error().message);
  return call ? std::move(*call) : FilterCall{};
}

// The arguments a well-behaved client sends, for every request in declaration order.
std::vector<Value> argumentsFor(FilterRequest request) {
  switch (request) {
    case FilterRequest::updateRulesWithReply:
    case FilterRequest::updateOrganizationRulesWithReply: return {rulesValue({datedRule()})};
    case FilterRequest::updateSettingsWithReply: return {json::to(FilterSettings{})};
    case FilterRequest::respondToPromptDecision:
      return {Uuid::random().text(), json::to(PromptDecision{Verdict::allow, RuleScope::once, RuleGranularity::app})};
    case FilterRequest::updateTrackerListWithReply: return {Value::array({"ads.example"})};
    case FilterRequest::updateInboundBlocksWithReply: return {Value::array()};
    case FilterRequest::updateBlocklistIndexSha256WithReply: return {Value({{"fd", 0}}), std::string(64, 'a')};
    case FilterRequest::inspectorCAWithReply: return {"status"};
    case FilterRequest::fetchInspectorSessionsAfterLimitBodiesWithReply: return {7, 50, true};
    case FilterRequest::resolveInspectorPauseDecisionWithReply:
      return {Uuid::random().text(), json::to(InspectorPauseDecision{})};
    case FilterRequest::addSessionRuleWithReply: return {json::to(datedRule())};
    default: return {};
  }
}

TEST(FilterCall, EveryRequestDecodesIntoTheRecordNamedAfterIt) {
  for (const FilterRequestSchema& request : filterRequests()) {
    SCOPED_TRACE(request.selector);
    const FilterCall call = decoded(request.request, argumentsFor(request.request));
    EXPECT_EQ(call.request, request.request);
    // One record per request, in the order of their declaration.
    EXPECT_EQ(call.arguments.index(), static_cast<std::size_t>(request.request));
  }
}

TEST(FilterCall, ArgumentsAreReadWithTheLinksForms) {
  const Rule rule = datedRule();
  EXPECT_EQ(decoded(FilterRequest::updateRulesWithReply, {rulesValue({rule})}).as<FilterCall::UpdateRules>()->rules,
            std::vector<Rule>{rule});
  EXPECT_EQ(decoded(FilterRequest::updateOrganizationRulesWithReply, {rulesValue({})})
                .as<FilterCall::UpdateOrganizationRules>()
                ->rules,
            std::vector<Rule>{});
  EXPECT_EQ(decoded(FilterRequest::addSessionRuleWithReply, {json::to(rule)}).as<FilterCall::AddSessionRule>()->rule,
            rule);

  FilterSettings settings;
  settings.networkLock = true;
  settings.promptTimeout = 45;
  settings.updateLockUntil = Date{700'000'123.5};
  EXPECT_EQ(
      decoded(FilterRequest::updateSettingsWithReply, {json::to(settings)}).as<FilterCall::UpdateSettings>()->settings,
      settings);

  // Either letter case names the same prompt and the same paused item.
  const Uuid prompt = Uuid::random();
  std::string lower = prompt.text();
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const PromptDecision decision{Verdict::deny, RuleScope::forever, RuleGranularity::appAndHost};
  const FilterCall answer = decoded(FilterRequest::respondToPromptDecision, {lower, json::to(decision)});
  EXPECT_EQ(answer.as<FilterCall::RespondToPrompt>()->prompt, prompt);
  EXPECT_EQ(answer.as<FilterCall::RespondToPrompt>()->decision, decision);
  InspectorPauseDecision pause;
  pause.action = InspectorPauseDecision::Action::delay;
  pause.delaySeconds = 5;
  const FilterCall resolve = decoded(FilterRequest::resolveInspectorPauseDecisionWithReply, {lower, json::to(pause)});
  EXPECT_EQ(resolve.as<FilterCall::ResolveInspectorPause>()->pause, prompt);
  EXPECT_EQ(resolve.as<FilterCall::ResolveInspectorPause>()->decision, pause);

  EXPECT_EQ(decoded(FilterRequest::updateTrackerListWithReply, {Value::array({"Tracker.Example", "b.example"})})
                .as<FilterCall::UpdateTrackerList>()
                ->hosts,
            (std::vector<std::string>{"Tracker.Example", "b.example"}));
  EXPECT_EQ(
      decoded(FilterRequest::updateInboundBlocksWithReply, {json::parse(R"([{"port":22,"proto":"tcp"}])").value()})
          .as<FilterCall::UpdateInboundBlocks>()
          ->entries,
      (std::vector<InboundBlockList::Entry>{{22, TransportProtocol::tcp, std::nullopt}}));

  const FilterCall index =
      decoded(FilterRequest::updateBlocklistIndexSha256WithReply, {Value({{"fd", 2}}), std::string(64, 'b')});
  EXPECT_EQ(index.as<FilterCall::UpdateBlocklistIndex>()->fileIndex, 2);
  EXPECT_EQ(index.as<FilterCall::UpdateBlocklistIndex>()->sha256, std::string(64, 'b'));
  EXPECT_EQ(decoded(FilterRequest::inspectorCAWithReply, {"create"}).as<FilterCall::InspectorCA>()->action, "create");
  const FilterCall sessions =
      decoded(FilterRequest::fetchInspectorSessionsAfterLimitBodiesWithReply, {-3, 1000, false});
  EXPECT_EQ(sessions.as<FilterCall::FetchInspectorSessions>()->cursor, -3);
  EXPECT_EQ(sessions.as<FilterCall::FetchInspectorSessions>()->limit, 1000);
  EXPECT_FALSE(sessions.as<FilterCall::FetchInspectorSessions>()->bodies);
}

TEST(FilterCall, ArgumentsThatAreNotTheirRecordsAreRefusedWithASentence) {
  Value textDates = json::to(datedRule());
  textDates["createdAt"] = "2024-01-01T00:00:00Z";
  auto parsed = [](const char* text) { return json::parse(text).value(); };
  struct Case {
    FilterRequest request;
    std::vector<Value> args;
    std::string argument;  // "Argument N"
  };
  const std::vector<Case> cases{
      {FilterRequest::updateSettingsWithReply, {parsed(R"({"defaultVerdict":"maybe"})")}, "Argument 1"},
      {FilterRequest::updateSettingsWithReply, {parsed(R"({"promptTimeout":"30"})")}, "Argument 1"},
      {FilterRequest::updateRulesWithReply, {parsed(R"([{"id":"not a uuid"}])")}, "Argument 1"},
      {FilterRequest::updateRulesWithReply, {parsed(R"([1])")}, "Argument 1"},
      // The link carries dates as numbers; the files' text dates are not the link's.
      {FilterRequest::updateOrganizationRulesWithReply,
       {rulesValue({datedRule()}, json::DateForm::iso8601)},
       "Argument 1"},
      {FilterRequest::addSessionRuleWithReply, {textDates}, "Argument 1"},
      {FilterRequest::addSessionRuleWithReply, {Value::object()}, "Argument 1"},
      {FilterRequest::updateTrackerListWithReply, {parsed(R"(["a.example", 1])")}, "Argument 1"},
      {FilterRequest::updateTrackerListWithReply, {parsed(R"([null])")}, "Argument 1"},
      {FilterRequest::updateInboundBlocksWithReply,
       {parsed(R"([{"port":22,"proto":"tcp"},{"port":"x"}])")},
       "Argument 1"},
      {FilterRequest::respondToPromptDecision, {"not a uuid", json::to(PromptDecision{})}, "Argument 1"},
      {FilterRequest::respondToPromptDecision, {Uuid::random().text(), parsed(R"({"verdict":"maybe"})")}, "Argument 2"},
      {FilterRequest::resolveInspectorPauseDecisionWithReply, {"A", json::to(InspectorPauseDecision{})}, "Argument 1"},
      {FilterRequest::resolveInspectorPauseDecisionWithReply, {Uuid::random().text(), Value::object()}, "Argument 2"},
      // Past the schema's shape check these cannot come; decoding refuses them all the same.
      {FilterRequest::updateRulesWithReply, {}, "Argument 1"},
      {FilterRequest::inspectorCAWithReply, {7}, "Argument 1"},
      {FilterRequest::fetchInspectorSessionsAfterLimitBodiesWithReply, {1.5, 1, true}, "Argument 1"},
      {FilterRequest::updateBlocklistIndexSha256WithReply, {Value({{"fd", -1}}), "x"}, "Argument 1"},
  };
  for (const Case& c : cases) {
    const std::string selector(schema(c.request).selector);
    SCOPED_TRACE(selector + " " + Value(c.args).dump());
    json::Result<FilterCall> call = decodeFilterCall(schema(c.request), c.args);
    ASSERT_FALSE(call.has_value());
    EXPECT_TRUE(call.error().message.starts_with(c.argument + " of \"" + selector + "\" ")) << call.error().message;
    EXPECT_TRUE(call.error().message.ends_with(".")) << call.error().message;
  }
}

}  // namespace
}  // namespace corvane
