// The filter link's schema: selectors in declaration order with their kinds and neutral
// replies, who may call what, the checks of frames against the schema, roles from identities
// and the service names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/protocol/FilterProtocol.hpp"

namespace corvane {
namespace {

using json::Value;
using K = WireKind;

TEST(FilterProtocol, RequestsInDeclarationOrderWithTheirWireShape) {
  struct Row {
    std::string selector;
    std::vector<K> arguments;
    std::optional<K> reply;
    Value neutral;  // discarded for the one-way message
    std::string logName;
  } rows[] = {
      {"registerWithReply:", {}, K::boolean, false, ""},
      {"fetchRulesWithReply:", {}, K::data, Value::array(), ""},
      {"updateRules:withReply:", {K::data}, K::boolean, false, "updateRules(_:withReply:)"},
      {"fetchSettingsWithReply:", {}, K::data, nullptr, ""},
      {"updateSettings:withReply:", {K::data}, K::boolean, false, "updateSettings(_:withReply:)"},
      {"respondToPrompt:decision:", {K::string, K::data}, std::nullopt, Value::value_t::discarded, ""},
      {"updateTrackerList:withReply:", {K::data}, K::boolean, false, "updateTrackerList(_:withReply:)"},
      {"updateInboundBlocks:withReply:", {K::data}, K::boolean, false, "updateInboundBlocks(_:withReply:)"},
      {"updateBlocklistIndex:sha256:withReply:",
       {K::fileHandle, K::string},
       K::integer,
       -1,
       "updateBlocklistIndex(_:sha256:withReply:)"},
      {"fetchFilterVersionWithReply:", {}, K::string, "", ""},
      {"appCheckInWithReply:", {}, K::data, nullptr, "appCheckIn(withReply:)"},
      {"appGoodbyeWithReply:", {}, K::boolean, false, "appGoodbye(withReply:)"},
      {"inspectorCA:withReply:", {K::string}, K::data, nullptr, "inspectorCA(_:withReply:)"},
      {"fetchInspectorSessionsAfter:limit:bodies:withReply:",
       {K::integer, K::integer, K::boolean},
       K::data,
       nullptr,
       "fetchInspectorSessions(after:limit:bodies:withReply:)"},
      {"fetchInspectorRuleStateWithReply:", {}, K::data, nullptr, "fetchInspectorRuleState(withReply:)"},
      {"resolveInspectorPause:decision:withReply:",
       {K::string, K::data},
       K::boolean,
       false,
       "resolveInspectorPause(_:decision:withReply:)"},
      {"updateOrganizationRules:withReply:", {K::data}, K::boolean, false, "updateOrganizationRules(_:withReply:)"},
      {"addSessionRule:withReply:", {K::data}, K::boolean, false, "addSessionRule(_:withReply:)"},
  };
  std::span<const FilterRequestSchema> requests = filterRequests();
  ASSERT_EQ(requests.size(), std::size(rows));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const FilterRequestSchema& s = requests[i];
    const Row& row = rows[i];
    EXPECT_EQ(static_cast<std::size_t>(s.request), i);
    EXPECT_EQ(&schema(s.request), &s);
    EXPECT_EQ(s.selector, row.selector);
    EXPECT_EQ(findFilterRequest(row.selector), &s);
    ASSERT_EQ(s.arguments.size(), row.arguments.size()) << row.selector;
    for (std::size_t a = 0; a < row.arguments.size(); ++a) EXPECT_EQ(s.arguments[a].kind, row.arguments[a]);
    EXPECT_EQ(s.reply, row.reply) << row.selector;
    // Every selector that ends in withReply: (or WithReply:) has a reply, and only those.
    EXPECT_EQ(s.expectsReply(), row.selector.ends_with("ithReply:")) << row.selector;
    std::optional<Value> neutral = neutralReplyValue(s);
    if (row.reply) {
      ASSERT_TRUE(neutral) << row.selector;
      EXPECT_EQ(*neutral, row.neutral) << row.selector;
      EXPECT_TRUE(checkReply(s, *neutral)) << row.selector;
    } else {
      EXPECT_FALSE(neutral);
    }
    EXPECT_EQ(s.logName, row.logName);
  }
  EXPECT_EQ(findFilterRequest("registerWithReply"), nullptr);
  EXPECT_EQ(findFilterRequest("flowEvent:"), nullptr);
}

TEST(FilterProtocol, EventsInDeclarationOrder) {
  struct Row {
    std::string selector;
    bool array;
  } rows[] = {{"flowEvent:", false},
              {"promptRequest:", false},
              {"rulesChanged:", true},
              {"trafficSnapshot:", false},
              {"dnsActivity:", false}};
  std::span<const AppEventSchema> events = appEvents();
  ASSERT_EQ(events.size(), std::size(rows));
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(events[i].event), i);
    EXPECT_EQ(events[i].selector, rows[i].selector);
    EXPECT_EQ(isArrayPayload(events[i].payload), rows[i].array);
    EXPECT_EQ(findAppEvent(rows[i].selector), &events[i]);
    EXPECT_EQ(&schema(events[i].event), &events[i]);
  }
  EXPECT_EQ(findAppEvent("registerWithReply:"), nullptr);
}

TEST(FilterProtocol, WhoMayCallWhat) {
  using R = FilterRequest;
  using P = CallPermission;
  const CLIPermissions off{};
  const CLIPermissions inspector{.inspectorFromCLI = true};
  const CLIPermissions prompts{.answerPromptsFromCLI = true};
  const CLIPermissions both{true, true};
  struct Case {
    R request;
    std::string_view action;
    P cliOff, cliInspector, cliPrompts;
  } cases[] = {
      {R::registerWithReply, "", P::granted, P::granted, P::granted},
      {R::fetchRulesWithReply, "", P::granted, P::granted, P::granted},
      {R::fetchSettingsWithReply, "", P::granted, P::granted, P::granted},
      {R::fetchFilterVersionWithReply, "", P::granted, P::granted, P::granted},
      // Application-only requests stay refused whatever corvanectl's settings.
      {R::updateRulesWithReply, "", P::refusedNotApp, P::refusedNotApp, P::refusedNotApp},
      {R::updateTrackerListWithReply, "", P::refusedNotApp, P::refusedNotApp, P::refusedNotApp},
      {R::updateInboundBlocksWithReply, "", P::refusedNotApp, P::refusedNotApp, P::refusedNotApp},
      {R::updateBlocklistIndexSha256WithReply, "", P::refusedNotApp, P::refusedNotApp, P::refusedNotApp},
      {R::appCheckInWithReply, "", P::refusedNotApp, P::refusedNotApp, P::refusedNotApp},
      {R::appGoodbyeWithReply, "", P::refusedNotApp, P::refusedNotApp, P::refusedNotApp},
      {R::updateOrganizationRulesWithReply, "", P::refusedNotApp, P::refusedNotApp, P::refusedNotApp},
      {R::addSessionRuleWithReply, "", P::refusedNotApp, P::refusedNotApp, P::refusedNotApp},
      {R::updateSettingsWithReply, "", P::refusedInspector, P::grantedInspectorOnly, P::refusedInspector},
      {R::respondToPromptDecision, "", P::refusedPromptAnswer, P::refusedPromptAnswer, P::grantedIfUnrelated},
      {R::inspectorCAWithReply, "status", P::granted, P::granted, P::granted},
      {R::inspectorCAWithReply, "Status", P::refusedInspector, P::granted, P::refusedInspector},
      // As much as the status hands out; the filter has the system authorize it.
      {R::inspectorCAWithReply, "export", P::granted, P::granted, P::granted},
      {R::inspectorCAWithReply, "create", P::refusedInspector, P::granted, P::refusedInspector},
      {R::inspectorCAWithReply, "reset", P::refusedInspector, P::granted, P::refusedInspector},
      {R::fetchInspectorSessionsAfterLimitBodiesWithReply, "", P::refusedInspector, P::granted, P::refusedInspector},
      {R::fetchInspectorRuleStateWithReply, "", P::refusedInspector, P::granted, P::refusedInspector},
      {R::resolveInspectorPauseDecisionWithReply, "", P::refusedInspector, P::granted, P::refusedInspector},
  };
  for (const Case& c : cases) {
    const std::string_view name = schema(c.request).selector;
    EXPECT_EQ(callPermission(c.request, XPCClientRole::cli, off, c.action), c.cliOff) << name << c.action;
    EXPECT_EQ(callPermission(c.request, XPCClientRole::cli, inspector, c.action), c.cliInspector) << name;
    EXPECT_EQ(callPermission(c.request, XPCClientRole::cli, prompts, c.action), c.cliPrompts) << name;
    for (CLIPermissions p : {off, both}) {
      EXPECT_EQ(callPermission(c.request, XPCClientRole::app, p, c.action), P::granted) << name;
    }
  }
  EXPECT_FALSE(isGranted(P::refusedNotApp));
  EXPECT_FALSE(isGranted(P::refusedInspector));
  EXPECT_FALSE(isGranted(P::refusedPromptAnswer));
  EXPECT_TRUE(isGranted(P::grantedInspectorOnly));
  EXPECT_TRUE(isGranted(P::grantedIfUnrelated));
}

TEST(FilterProtocol, CallsAreCheckedAgainstTheSchema) {
  const Value decision{{"verdict", "deny"}, {"scope", "once"}, {"granularity", "app"}};
  struct Case {
    Frame frame;
    bool accepted;
  } cases[] = {
      {Frame::request(1, "registerWithReply:"), true},
      {Frame::request(1, "updateRules:withReply:", {Value::array()}), true},
      {Frame::request(1, "updateRules:withReply:", {Value::object()}), false},  // rules are an array
      {Frame::request(1, "updateRules:withReply:", {Value("[]")}), false},      // data is the value, not text
      {Frame::request(1, "updateRules:withReply:", {nullptr}), false},
      {Frame::request(1, "updateRules:withReply:"), false},
      {Frame::request(1, "updateSettings:withReply:", {Value::object()}), true},
      {Frame::request(1, "updateSettings:withReply:", {Value::array()}), false},
      {Frame::message("respondToPrompt:decision:", {Value("0F8FAD5B-D9CB-469F-A165-70867728950E"), decision}), true},
      {Frame::request(1, "respondToPrompt:decision:", {Value("x"), decision}), false},  // one-way sent with an id
      {Frame::message("registerWithReply:"), false},                                    // needs an id
      {Frame::message("respondToPrompt:decision:", {decision, Value("x")}), false},
      {Frame::request(1, "updateBlocklistIndex:sha256:withReply:", {Value{{"fd", 0}}, Value("ab")}), true},
      {Frame::request(1, "updateBlocklistIndex:sha256:withReply:", {Value{{"fd", -1}}, Value("ab")}), false},
      {Frame::request(1, "updateBlocklistIndex:sha256:withReply:", {Value{{"fd", 0}, {"x", 1}}, Value("ab")}), false},
      {Frame::request(1, "updateBlocklistIndex:sha256:withReply:", {Value{{"fd", 0.0}}, Value("ab")}), false},
      {Frame::request(1, "updateBlocklistIndex:sha256:withReply:", {Value("/etc/passwd"), Value("ab")}), false},
      {Frame::request(1, "fetchInspectorSessionsAfter:limit:bodies:withReply:", {Value(0), Value(1000), Value(false)}),
       true},
      {Frame::request(1, "fetchInspectorSessionsAfter:limit:bodies:withReply:", {Value(0), Value(1.0), Value(false)}),
       false},
      {Frame::request(1, "fetchInspectorSessionsAfter:limit:bodies:withReply:",
                      {Value(0), Value(18446744073709551615ULL), Value(false)}),
       false},
      {Frame::request(1, "fetchInspectorSessionsAfter:limit:bodies:withReply:", {Value(0), Value(5), Value(1)}), false},
      {Frame::request(1, "inspectorCA:withReply:", {Value("status")}), true},
      {Frame::request(1, "inspectorCA:withReply:", {Value(1)}), false},
      {Frame::request(1, "deleteEverything:withReply:"), false},
      {Frame::reply(1, Value(true)), false},
      {Frame::event("flowEvent:", {Value::object()}), false},
  };
  for (const Case& c : cases) {
    json::Result<const FilterRequestSchema*> checked = checkFilterCall(c.frame);
    EXPECT_EQ(checked.has_value(), c.accepted) << *encodeFrame(c.frame);
    if (!checked) {
      EXPECT_EQ(checked.error().message.back(), '.') << checked.error().message;
    }
  }
  json::Result<const FilterRequestSchema*> good = checkFilterCall(Frame::request(4, "appGoodbyeWithReply:"));
  ASSERT_TRUE(good);
  EXPECT_EQ((*good)->request, FilterRequest::appGoodbyeWithReply);
  EXPECT_EQ(checkFilterCall(Frame::request(1, "inspectorCA:withReply:")).error().message,
            "The request \"inspectorCA:withReply:\" takes 1 argument, not 0.");
}

TEST(FilterProtocol, RepliesAreCheckedAgainstTheirRequest) {
  using R = FilterRequest;
  struct Case {
    R request;
    Value reply;
    bool accepted;
  } cases[] = {
      {R::registerWithReply, true, true},
      {R::registerWithReply, 1, false},
      {R::fetchRulesWithReply, Value::array(), true},
      {R::fetchRulesWithReply, nullptr, true},  // empty data: the caller's decoding drops it
      {R::fetchRulesWithReply, Value::object(), false},
      {R::fetchSettingsWithReply, Value::object(), true},
      {R::fetchSettingsWithReply, Value::array(), false},
      {R::fetchSettingsWithReply, "{}", false},
      {R::updateBlocklistIndexSha256WithReply, -1, true},
      {R::updateBlocklistIndexSha256WithReply, 12, true},
      {R::updateBlocklistIndexSha256WithReply, 1.5, false},
      {R::updateBlocklistIndexSha256WithReply, "12", false},
      {R::fetchFilterVersionWithReply, "412", true},
      {R::fetchFilterVersionWithReply, nullptr, false},
      {R::respondToPromptDecision, true, false},  // has no reply at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checkReply(schema(c.request), c.reply).has_value(), c.accepted)
        << schema(c.request).selector << " " << c.reply.dump();
  }
}

TEST(FilterProtocol, EventsAreCheckedAgainstTheSchema) {
  struct Case {
    Frame frame;
    bool accepted;
  } cases[] = {
      {Frame::event("flowEvent:", {Value::object()}), true},
      {Frame::event("rulesChanged:", {Value::array()}), true},
      {Frame::event("rulesChanged:", {Value::object()}), false},
      {Frame::event("trafficSnapshot:", {}), false},
      {Frame::event("trafficSnapshot:", {Value::object(), Value::object()}), false},
      {Frame::event("dnsActivity:", {nullptr}), false},
      {Frame::event("promptRequest:", {Value("{}")}), false},
      {Frame::event("somethingElse:", {Value::object()}), false},
      {Frame::message("flowEvent:", {Value::object()}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(checkAppEvent(c.frame).has_value(), c.accepted) << *encodeFrame(c.frame);
  EXPECT_EQ((*checkAppEvent(Frame::event("dnsActivity:", {Value::object()})))->event, AppEvent::dnsActivity);
}

TEST(FilterProtocol, RequirementTextsAreExact) {
  EXPECT_EQ(clientRequirement.text,
            "anchor apple generic and certificate leaf[subject.OU] = \"QJ2HV6TW3Z\" and (identifier "
            "\"quillot.corvane\" or identifier \"corvanectl\")");
  EXPECT_EQ(
      applicationRequirement.text,
      "anchor apple generic and certificate leaf[subject.OU] = \"QJ2HV6TW3Z\" and identifier \"quillot.corvane\"");
  EXPECT_EQ(filterRequirement.text,
            "anchor apple generic and identifier \"quillot.corvane.filter\" and certificate leaf[subject.OU] = "
            "\"QJ2HV6TW3Z\"");
}

TEST(FilterProtocol, RolesComeFromTheSigningIdentity) {
  auto identity = [](std::optional<std::string> id, std::optional<std::string> team) {
    return AppIdentity{std::move(id), std::move(team), "/opt/corvane/bin/x", std::nullopt};
  };
  struct Case {
    AppIdentity peer;
    std::optional<XPCClientRole> role;
    bool isFilter;
  } cases[] = {
      {identity("quillot.corvane", "QJ2HV6TW3Z"), XPCClientRole::app, false},
      {identity("corvanectl", "QJ2HV6TW3Z"), XPCClientRole::cli, false},
      {identity("quillot.corvane.filter", "QJ2HV6TW3Z"), std::nullopt, true},
      {identity("quillot.corvane", "AAAAAAAAAA"), std::nullopt, false},
      {identity("quillot.corvane", std::nullopt), std::nullopt, false},
      {identity("Quillot.Corvane", "QJ2HV6TW3Z"), std::nullopt, false},
      {identity("quillot.corvane.", "QJ2HV6TW3Z"), std::nullopt, false},
      {identity("corvanectl", "qj2hv6tw3z"), std::nullopt, false},
      {identity(std::nullopt, "QJ2HV6TW3Z"), std::nullopt, false},
      {identity("deb.corvane.corvanectl", std::nullopt), std::nullopt, false},
      {identity(std::nullopt, std::nullopt), std::nullopt, false},
  };
  for (const Case& c : cases) {
    const std::string name = c.peer.signingIdentifier.value_or("-") + "/" + c.peer.teamIdentifier.value_or("-");
    EXPECT_EQ(clientRole(c.peer), c.role) << name;
    EXPECT_EQ(filterRequirement.isSatisfiedBy(c.peer), c.isFilter) << name;
  }
  EXPECT_EQ(logName(XPCClientRole::app), "app");
  EXPECT_EQ(logName(XPCClientRole::cli), "corvanectl");
  EXPECT_TRUE(isAllowedPeerUID(0, 1000));
  EXPECT_TRUE(isAllowedPeerUID(1000, 1000));
  EXPECT_FALSE(isAllowedPeerUID(1001, 1000));
}

TEST(FilterProtocol, ServiceNames) {
  struct Case {
    std::string text;
    bool dotted;
  } cases[] = {{"412", true},   {"1.2.3", true},     {"0", true},     {"", false},
               {".1", false},   {"1.", false},       {"1..2", false}, {"1.2b", false},
               {"1 .2", false}, {"\xD9\xA1", false}, {"-1", false},   {"1.2.3.4.5", true}};
  for (const Case& c : cases) EXPECT_EQ(isDottedDigits(c.text), c.dotted) << c.text;

  EXPECT_EQ(filterServiceNameCandidates("412"),
            (std::vector<std::string>{"QJ2HV6TW3Z.quillot.corvane.filter.412", "QJ2HV6TW3Z.quillot.corvane.filter"}));
  EXPECT_EQ(filterServiceNameCandidates("1.2b"), (std::vector<std::string>{"QJ2HV6TW3Z.quillot.corvane.filter"}));
  EXPECT_EQ(filterServiceNameCandidates(std::nullopt), (std::vector<std::string>{"QJ2HV6TW3Z.quillot.corvane.filter"}));
  EXPECT_EQ(filterServiceNameOrDefault(std::nullopt), "QJ2HV6TW3Z.quillot.corvane.filter");
  EXPECT_EQ(filterServiceNameOrDefault("QJ2HV6TW3Z.quillot.corvane.filter.9"), "QJ2HV6TW3Z.quillot.corvane.filter.9");
}

}  // namespace
}  // namespace corvane
