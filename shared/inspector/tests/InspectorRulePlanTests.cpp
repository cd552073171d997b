// Which Inspector rules apply to a connection and to a request, and how the plan combines them:
// program, method, host and path matching, the order of actions, and the answers the relay reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/inspector/InspectorRulePlan.hpp"

namespace corvane {
namespace {

using Op = RewriteOperation::Op;

const AppIdentity curl{"com.example.curl", "TEAM123456", "/usr/bin/curl", std::nullopt};

Uuid idOf(int n) {
  Uuid id;
  id.bytes[15] = static_cast<std::uint8_t>(n);
  return id;
}

InspectorRule rule(int n, InspectorRuleAction action, std::string host = "*", std::string path = "*",
                   std::optional<std::string> method = std::nullopt, std::optional<AppMatcher> app = std::nullopt) {
  InspectorRule r;
  r.id = idOf(n);
  r.title = "Rule " + std::to_string(n);
  r.match = InspectorRuleMatch{std::move(app), std::move(method), std::move(host), std::move(path)};
  r.action = std::move(action);
  return r;
}

InspectorRuleAction rewriteOf(std::vector<RewriteOperation> operations) {
  return InspectorRuleAction::rewrite(std::move(operations));
}

InspectorRulePlan planFor(const std::vector<InspectorRule>& rules, std::string_view method = "GET",
                          std::string_view host = "api.example.com", std::string_view path = "/v1/items?x=1") {
  return InspectorRulePlan(rules, curl, method, host, path);
}

TEST(InspectorRuleMatching, WildcardTable) {
  const struct {
    const char* pattern;
    const char* target;
    bool matches;
  } cases[] = {
      {"/api/*", "/api/", true},
      {"/api/*", "/api/items?x=1", true},
      {"/api/*", "/api", false},
      {"/a?c", "/abc", true},
      {"/a?c", "/ac", false},
      {"/api", "/api?x=1", false},
      {"/api", "/api", true},
      {"*", "", true},
      {"", "", true},
      {"**", "", true},
      {"?", "", false},
      {"", "/", false},
      {"*.json", "/data/file.json", true},
      {"*.json", "/data/file.jsonx", false},
      {"/*/b/*", "/a/x/b/c", true},
      {"/*b*c", "/aabxbbc", true},
      {"/caf?", "/caf\xC3\xA9", true},  // "?" is one scalar, not one byte
      {"/caf??", "/caf\xC3\xA9", false},
      {"/\xE2\x82\xAC", "/\xE2\x82\xAC", true},
      {"/A", "/a", false},
      {"/a\\*", "/a\\xyz", true},  // no escape: the backslash is itself
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wildcardMatch(c.pattern, c.target), c.matches) << c.pattern << " against " << c.target;
  }
}

TEST(InspectorRuleMatching, HostTable) {
  const struct {
    const char* pattern;
    const char* host;
    bool fits;
  } cases[] = {
      {"*.example.com", "example.com", true},
      {"*.example.com", "api.example.com", true},
      {"*.example.com", "A.B.Example.COM.", true},
      {"*.example.com", "badexample.com", false},
      {".example.com", "example.com", true},
      {".example.com", "deep.api.example.com", true},
      {".example.com", "notexample.com", false},
      {"example.com", "example.com", true},
      {"example.com", "EXAMPLE.com..", true},
      {"example.com", "api.example.com", false},
      {" Example.COM. ", "example.com", true},
      {"api.*.com", "api.example.com", false},
      {"*.*.example.com", "a.b.example.com", false},
      {"exa mple.com", "exa mple.com", false},
      {"  *  ", "anything.at.all", true},
      {"", "anything.at.all", true},
      {"*", "", true},
  };
  for (const auto& c : cases) {
    const InspectorRulePlan plan = planFor({rule(1, InspectorRuleAction::block(403), c.pattern)}, "GET", c.host);
    EXPECT_EQ(!plan.hits.empty(), c.fits) << "pattern \"" << c.pattern << "\" host \"" << c.host << "\"";
  }
}

TEST(InspectorRuleMatching, ProgramMethodAndPathTable) {
  const struct {
    const char* label;
    std::optional<AppMatcher> app;
    std::optional<std::string> method;
    std::string path;
    bool fits;
  } cases[] = {
      {"any program", AppMatcher::any(), std::nullopt, "*", true},
      {"signed", AppMatcher::signedBy("com.example.curl"), std::nullopt, "*", true},
      {"signed with team", AppMatcher::signedBy("com.example.curl", "TEAM123456"), std::nullopt, "*", true},
      {"signed, other team", AppMatcher::signedBy("com.example.curl", "OTHER"), std::nullopt, "*", false},
      {"signed, letter case", AppMatcher::signedBy("com.example.CURL"), std::nullopt, "*", false},
      {"prefix", AppMatcher::signedPrefix("com.example."), std::nullopt, "*", true},
      {"other prefix", AppMatcher::signedPrefix("org."), std::nullopt, "*", false},
      {"path", AppMatcher::path("/usr/bin/curl"), std::nullopt, "*", true},
      {"other path", AppMatcher::path("/usr/bin/wget"), std::nullopt, "*", false},
      {"method in other case, spaces around", std::nullopt, std::string("  post \t"), "*", true},
      {"blank method", std::nullopt, std::string("   "), "*", true},
      {"other method", std::nullopt, std::string("GET"), "*", false},
      {"path prefix", std::nullopt, std::nullopt, "/v1/*", true},
      {"path padded", std::nullopt, std::nullopt, "  /v1/*  ", true},
      {"query is part of the target", std::nullopt, std::nullopt, "/v1/items", false},
      {"blank path", std::nullopt, std::nullopt, " ", true},
  };
  for (const auto& c : cases) {
    const InspectorRule r = rule(1, InspectorRuleAction::block(403), "*", c.path, c.method, c.app);
    EXPECT_EQ(!planFor({r}, "POST").hits.empty(), c.fits) << c.label;
  }
  // A program without a signing identifier fits no signed matcher.
  const AppIdentity unsigned_{std::nullopt, std::nullopt, "/opt/tool", std::nullopt};
  const InspectorRule prefix =
      rule(1, InspectorRuleAction::block(403), "*", "*", std::nullopt, AppMatcher::signedPrefix(""));
  EXPECT_TRUE(InspectorRulePlan({&prefix, 1}, unsigned_, "GET", "h", "/").hits.empty());
}

TEST(InspectorRulePlan, DisabledRulesNeitherMatchNorCount) {
  InspectorRule off = rule(1, InspectorRuleAction::block(403));
  off.enabled = false;
  const InspectorRulePlan plan = planFor({off, rule(2, InspectorRuleAction::breakpoint({true, false}))});
  EXPECT_EQ(plan.hits, std::vector<Uuid>{idOf(2)});
  EXPECT_FALSE(plan.answer);
  ASSERT_TRUE(plan.pause);
}

TEST(InspectorRulePlan, SlowDownsAddLatencyAndKeepTheTightestBandwidth) {
  const struct {
    const char* label;
    std::vector<SlowProfile> profiles;
    std::int64_t latencyMs;
    std::optional<std::int64_t> kbit;
  } cases[] = {
      {"sum and minimum", {{200, 0}, {500, 64}, {0, 128}}, 700, 64},
      {"latency capped", {{400000, 0}, {400000, 0}}, 600000, std::nullopt},
      {"negative latency counts as 0", {{-50, 0}, {10, 0}}, 10, std::nullopt},
      {"over-long latency of one rule", {{9000000, 0}}, 600000, std::nullopt},
      {"no limit from 0 or less", {{0, 0}, {0, -5}}, 0, std::nullopt},
      {"bandwidth capped", {{0, 99999999}}, 0, SlowProfile::maxKbitPerSecond},
  };
  for (const auto& c : cases) {
    std::vector<InspectorRule> rules;
    for (const SlowProfile& p : c.profiles)
      rules.push_back(rule(static_cast<int>(rules.size()) + 1, InspectorRuleAction::slow(p)));
    const InspectorRulePlan plan = planFor(rules);
    EXPECT_EQ(plan.latencyMs, c.latencyMs) << c.label;
    EXPECT_EQ(plan.kbitPerSecond, c.kbit) << c.label;
    EXPECT_EQ(plan.hits.size(), c.profiles.size()) << c.label;
  }
}

TEST(InspectorRulePlan, OrderOfActions) {
  const RewriteOperation reqHeader{RewriteSide::request, Op::setHeader("X-A", "1")};
  const RewriteOperation resJSON{RewriteSide::response, Op::setJSON("a", "1")};
  const RewriteOperation reqText{RewriteSide::request, Op::replaceText("a", "b")};
  const LocalAnswer local{201, {{"X-Local", "1"}}, {'o', 'k'}, "ok.txt"};

  // Rewrite, block, breakpoint: the block ends the walk and keeps the rewrite.
  InspectorRulePlan plan = planFor({rule(1, rewriteOf({reqHeader, resJSON})), rule(2, InspectorRuleAction::block(403)),
                                    rule(3, InspectorRuleAction::breakpoint({true, true}))});
  EXPECT_EQ(plan.hits, (std::vector<Uuid>{idOf(1), idOf(2)}));
  EXPECT_EQ(plan.requestOps, std::vector<Op>{reqHeader.op});
  EXPECT_EQ(plan.responseOps, std::vector<Op>{resJSON.op});
  EXPECT_EQ(plan.answer, InspectorRulePlan::blockAnswer(403));
  EXPECT_FALSE(plan.pause);

  // The first remote and the first breakpoint win; later ones only count.
  plan = planFor({rule(1, InspectorRuleAction::mapRemote({"https", "one.example", std::nullopt})),
                  rule(2, InspectorRuleAction::breakpoint({false, true})),
                  rule(3, InspectorRuleAction::mapRemote({"http", "two.example", 8080})),
                  rule(4, InspectorRuleAction::breakpoint({true, false})), rule(5, rewriteOf({reqText, reqHeader}))});
  EXPECT_EQ(plan.hits, (std::vector<Uuid>{idOf(1), idOf(2), idOf(3), idOf(4), idOf(5)}));
  EXPECT_EQ(plan.remote, (RemoteTarget{"https", "one.example", std::nullopt}));
  EXPECT_EQ(plan.pause, (InspectorRulePlan::Pause{idOf(2), "Rule 2", {false, true}}));
  EXPECT_EQ(plan.requestOps, (std::vector<Op>{reqText.op, reqHeader.op}));

  // Map local ends the walk: a later block neither matches nor counts.
  plan = planFor({rule(1, InspectorRuleAction::mapLocal(local)), rule(2, InspectorRuleAction::block(500))});
  EXPECT_EQ(plan.hits, std::vector<Uuid>{idOf(1)});
  EXPECT_EQ(plan.answer, local);

  // A rule that does not match the request does not end the walk.
  plan =
      planFor({rule(1, InspectorRuleAction::block(403), "other.example"), rule(2, InspectorRuleAction::slow({5, 0}))});
  EXPECT_EQ(plan.hits, std::vector<Uuid>{idOf(2)});
  EXPECT_FALSE(plan.answer);

  EXPECT_EQ(planFor({}), InspectorRulePlan{});
}

TEST(InspectorRulePlan, BlockAnswer) {
  const LocalAnswer answer = InspectorRulePlan::blockAnswer(451);
  EXPECT_EQ(answer.status, 451);
  EXPECT_EQ(answer.headers, (std::vector<RuleHeaderField>{{"Content-Type", "text/plain; charset=utf-8"}}));
  const std::string body(answer.body.begin(), answer.body.end());
  EXPECT_EQ(body, "Blocked by a Corvane Inspector rule. The request did not leave this computer.\n");
  EXPECT_EQ(answer.body.size(), 78u);
  EXPECT_FALSE(answer.fileName);
}

TEST(InspectorRulePlan, DerivedAnswersTable) {
  using F = std::set<SessionFlag>;
  const RewriteOperation resHeader{RewriteSide::response, Op::removeHeader("Server")};
  const RewriteOperation resText{RewriteSide::response, Op::replaceText("a", "b")};
  const RewriteOperation resJSON{RewriteSide::response, Op::setJSON("a", "1")};
  const RewriteOperation reqHeader{RewriteSide::request, Op::setHeader("X", "1")};
  const RewriteOperation reqJSON{RewriteSide::request, Op::setJSON("a", "1")};
  const struct {
    const char* label;
    std::vector<InspectorRuleAction> actions;
    F flags;
    bool readsResponseBody;
    bool streamable;
  } cases[] = {
      {"no rules", {}, {}, false, true},
      {"breakpoint alone", {InspectorRuleAction::breakpoint({true, false})}, {SessionFlag::breakpoint}, false, false},
      {"response breakpoint", {InspectorRuleAction::breakpoint({false, true})}, {SessionFlag::breakpoint}, true, true},
      {"breakpoint holding nothing",
       {InspectorRuleAction::breakpoint({false, false})},
       {SessionFlag::breakpoint},
       false,
       true},
      {"breakpoint and slow",
       {InspectorRuleAction::breakpoint({false, false}), InspectorRuleAction::slow({1, 0})},
       {SessionFlag::breakpoint, SessionFlag::mapped},
       false,
       true},
      {"slow without effect", {InspectorRuleAction::slow({0, 0})}, {}, false, true},
      {"bandwidth only", {InspectorRuleAction::slow({0, 8})}, {SessionFlag::mapped}, false, true},
      {"empty rewrite", {rewriteOf({})}, {}, false, true},
      {"response header rewrite", {rewriteOf({resHeader})}, {SessionFlag::mapped}, false, true},
      {"response text rewrite", {rewriteOf({resText})}, {SessionFlag::mapped}, true, true},
      {"response JSON rewrite", {rewriteOf({resJSON})}, {SessionFlag::mapped}, true, true},
      {"request header rewrite", {rewriteOf({reqHeader})}, {SessionFlag::mapped}, false, true},
      {"request JSON rewrite", {rewriteOf({reqJSON})}, {SessionFlag::mapped}, false, false},
      {"remote", {InspectorRuleAction::mapRemote({"http", "h", std::nullopt})}, {SessionFlag::mapped}, false, true},
      {"block", {InspectorRuleAction::block(403)}, {SessionFlag::mapped}, false, false},
  };
  for (const auto& c : cases) {
    std::vector<InspectorRule> rules;
    for (const auto& a : c.actions) rules.push_back(rule(static_cast<int>(rules.size()) + 1, a));
    const InspectorRulePlan plan = planFor(rules);
    EXPECT_EQ(plan.sessionFlags(), c.flags) << c.label;
    EXPECT_EQ(plan.readsResponseBody(), c.readsResponseBody) << c.label;
    EXPECT_EQ(plan.streamable(), c.streamable) << c.label;
  }
}

TEST(InspectorRulesApply, ConnectionTable) {
  InspectorRule disabled = rule(1, InspectorRuleAction::block(403));
  disabled.enabled = false;
  const InspectorRule forHost = rule(2, InspectorRuleAction::block(403), "*.example.com", "/never/*", "DELETE");
  const InspectorRule forWget =
      rule(3, InspectorRuleAction::block(403), "*", "*", std::nullopt, AppMatcher::path("/usr/bin/wget"));
  const InspectorRule forWgetHost =
      rule(4, InspectorRuleAction::block(403), "example.com", "*", std::nullopt, AppMatcher::path("/usr/bin/wget"));
  using Names = std::vector<std::string>;
  const struct {
    const char* label;
    std::vector<InspectorRule> rules;
    Names names;
    bool applies;
  } cases[] = {
      {"no rules", {}, {"example.com"}, false},
      {"disabled rule", {disabled}, {}, false},
      {"host, method and path aside", {forHost}, {"api.example.com"}, true},
      {"any of the names", {forHost}, {"10.0.0.1", "cdn.example.com"}, true},
      {"no name fits", {forHost}, {"example.org", "10.0.0.1"}, false},
      {"no names: the program decides", {forHost}, {}, true},
      {"other program", {forWget}, {}, false},
      {"other program with its host", {forWgetHost}, {"example.com"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(rulesApply(c.rules, curl, c.names), c.applies) << c.label;
}

}  // namespace
}  // namespace corvane
