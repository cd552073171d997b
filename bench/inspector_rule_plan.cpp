// What Inspector rules cost the rule relay per exchange: planning one request against a list of
// ten rules (when several match, and when none does), and then carrying out a matching plan's
// request side: rewriting a JSON body of about 1 KiB and writing the request out again.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corvane/shared/inspector/InspectorRulePlan.hpp"
#include "corvane/shared/inspector/RuleRequest.hpp"

namespace {

using namespace corvane;
using Op = RewriteOperation::Op;

const AppIdentity app{"com.example.agent", "TEAM123456", "/usr/bin/agent", std::nullopt};

InspectorRule rule(int n, std::string host, std::string path, std::optional<std::string> method,
                   std::optional<AppMatcher> program, InspectorRuleAction action) {
  InspectorRule r;
  r.id.bytes[15] = static_cast<std::uint8_t>(n);
  r.title = "Rule " + std::to_string(n);
  r.match = InspectorRuleMatch{std::move(program), std::move(method), std::move(host), std::move(path)};
  r.action = std::move(action);
  return r;
}

// A user's list as it grows: a few rules for the API under work, the rest for other hosts.
std::vector<InspectorRule> tenRules(const std::string& apiHost) {
  return {
      rule(1, "*.tracker.example", "*", std::nullopt, std::nullopt, InspectorRuleAction::block(403)),
      rule(2, apiHost, "/v1/*", "POST", AppMatcher::signedPrefix("com.example."),
           InspectorRuleAction::rewrite({{RewriteSide::request, Op::setJSON("model", "\"small-model\"")},
                                         {RewriteSide::request, Op::setHeader("X-Debug", "1")},
                                         {RewriteSide::response, Op::removeHeader("Set-Cookie")}})),
      rule(3, "staging.example.net", "*", std::nullopt, std::nullopt,
           InspectorRuleAction::mapRemote({"http", "localhost", 8080})),
      rule(4, apiHost, "/v1/messages?*", std::nullopt, std::nullopt, InspectorRuleAction::slow({150, 2048})),
      rule(5, "cdn.example.org", "/assets/*.js", "GET", std::nullopt,
           InspectorRuleAction::mapLocal({200, {{"Content-Type", "text/javascript"}}, {}, "stub.js"})),
      rule(6, apiHost, "/v1/*/stream", std::nullopt, std::nullopt, InspectorRuleAction::breakpoint({true, true})),
      rule(7, "." + apiHost, "*", std::nullopt, AppMatcher::signedBy("com.example.agent", "TEAM123456"),
           InspectorRuleAction::rewrite({{RewriteSide::request, Op::replaceText("claude-internal", "claude")}})),
      rule(8, "metrics.example.com", "*", "PUT", std::nullopt, InspectorRuleAction::block(204)),
      rule(9, "*", "/health", "GET", AppMatcher::path("/usr/bin/other"), InspectorRuleAction::slow({1000, 0})),
      rule(10, apiHost, "*", std::nullopt, std::nullopt, InspectorRuleAction::breakpoint({false, true})),
  };
}

const std::string target = "/v1/messages?beta=true";

void BM_RulePlan_TenRules_FourMatch(benchmark::State& state) {
  const std::vector<InspectorRule> rules = tenRules("api.example.com");
  std::size_t hits = 0;
  for (auto _ : state) {
    InspectorRulePlan plan(rules, app, "POST", "api.example.com", target);
    hits = plan.hits.size();
    benchmark::DoNotOptimize(plan);
  }
  if (hits != 4) state.SkipWithError("the list does not match as intended");
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("10 rules, 4 hits");
}

void BM_RulePlan_TenRules_NoneMatch(benchmark::State& state) {
  const std::vector<InspectorRule> rules = tenRules("api.example.com");
  std::size_t hits = 1;
  for (auto _ : state) {
    InspectorRulePlan plan(rules, app, "GET", "www.example.org", "/index.html");
    hits = plan.hits.size();
    benchmark::DoNotOptimize(plan);
  }
  if (hits != 0) state.SkipWithError("a rule matched");
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("10 rules, no hit");
}

// The connection-level test the relay makes before it takes a connection under rules.
void BM_RulesApply_TenRules(benchmark::State& state) {
  const std::vector<InspectorRule> rules = tenRules("api.example.com");
  const std::vector<std::string> names{"www.example.org", "www.example.org", "192.0.2.10"};
  bool applies = true;
  for (auto _ : state) {
    applies = rulesApply(rules, app, names);
    benchmark::DoNotOptimize(applies);
  }
  // Rule 9's host is "*", but its program is another one; nothing else fits these names.
  if (applies) state.SkipWithError("a rule applied");
  state.SetItemsProcessed(state.iterations());
}

RuleRequest messagesRequest() {
  std::string body = R"({"model":"claude-internal-large","max_tokens":1024,"stream":false,"messages":[)";
  for (int i = 0; i < 8; ++i) {
    if (i > 0) body += ",";
    body += R"({"role":"user","content":"Summarise the change in the rule relay, part )" + std::to_string(i) +
            R"(, in two sentences."})";
  }
  body += "]}";
  return RuleRequest{"POST",
                     target,
                     "HTTP/1.1",
                     {{"Host", "api.example.com"},
                      {"User-Agent", "agent/1.0"},
                      {"Content-Type", "application/json"},
                      {"Content-Length", std::to_string(body.size())},
                      {"Accept", "application/json"}},
                     {body.begin(), body.end()}};
}

// Plan, rewrites and writing of one request: the relay's whole request-side cost of rules.
void BM_RuleExchange_PlanRewriteAndWrite(benchmark::State& state) {
  const std::vector<InspectorRule> rules = tenRules("api.example.com");
  const RuleRequest arrived = messagesRequest();
  std::size_t written = 0;
  for (auto _ : state) {
    InspectorRulePlan plan(rules, app, arrived.method, "api.example.com", arrived.target);
    RuleRequest request = arrived;
    const RuleRefusals refusals = applyRewrites(plan.requestOps, request.headers, request.body);
    const std::vector<std::uint8_t> wire = request.serialized();
    written = wire.size();
    benchmark::DoNotOptimize(wire.data());
    benchmark::DoNotOptimize(refusals.data());
  }
  if (written <= arrived.body.size()) state.SkipWithError("nothing was written");
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(arrived.body.size()));
  state.SetLabel(std::to_string(arrived.body.size()) + "-byte JSON body");
}

// The least the relay does without rules: copy the message and write it out.
void BM_RuleExchange_BaselineWriteOnly(benchmark::State& state) {
  const RuleRequest arrived = messagesRequest();
  for (auto _ : state) {
    RuleRequest request = arrived;
    const std::vector<std::uint8_t> wire = request.serialized();
    benchmark::DoNotOptimize(wire.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(arrived.body.size()));
}

BENCHMARK(BM_RulePlan_TenRules_FourMatch);
BENCHMARK(BM_RulePlan_TenRules_NoneMatch);
BENCHMARK(BM_RulesApply_TenRules);
BENCHMARK(BM_RuleExchange_PlanRewriteAndWrite);
BENCHMARK(BM_RuleExchange_BaselineWriteOnly);

}  // namespace
