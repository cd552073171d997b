// The rule an answered prompt leaves: program, host and port by granularity, action by verdict.

#include <gtest/gtest.h>

#include "corvane/shared/rules/PromptRule.hpp"

namespace corvane {
namespace {

FlowEvent flowTo(std::optional<std::string> hostname, std::optional<std::string> signing) {
  FlowEvent e;
  e.id = Uuid::random();
  e.app.signingIdentifier = std::move(signing);
  e.app.teamIdentifier = e.app.signingIdentifier ? std::optional<std::string>("TEAM123456") : std::nullopt;
  e.app.path = "/usr/bin/fetcher";
  e.remote = RemoteEndpoint{"203.0.113.9", 8443, std::move(hostname)};
  e.transport = TransportProtocol::udp;
  return e;
}

TEST(PromptRule, OnceLeavesNoRule) {
  for (RuleGranularity granularity : allRuleGranularities) {
    EXPECT_FALSE(ruleFromPrompt(flowTo("a.example", "com.example.fetch"),
                                {Verdict::allow, RuleScope::once, granularity}, Date{100}));
  }
}

TEST(PromptRule, AnUnnamedProgramLeavesNoRuleThatWouldMatchEveryUnnamedProgram) {
  FlowEvent unnamed = flowTo("a.example", std::nullopt);
  unnamed.app.path.clear();
  for (RuleScope scope : {RuleScope::untilQuit, RuleScope::forever}) {
    EXPECT_FALSE(ruleFromPrompt(unnamed, {Verdict::allow, scope, RuleGranularity::app}, Date{100}));
  }
  EXPECT_TRUE(ruleFromPrompt(flowTo("a.example", std::nullopt),
                             {Verdict::allow, RuleScope::forever, RuleGranularity::app}, Date{100}));
}

TEST(PromptRule, GranularityDecidesHostPortAndTransport) {
  struct Case {
    RuleGranularity granularity;
    std::optional<HostMatcher> host;
    std::optional<std::uint16_t> port;
    std::optional<TransportProtocol> transport;
  };
  const Case cases[] = {
      {RuleGranularity::app, std::nullopt, std::nullopt, std::nullopt},
      {RuleGranularity::appAndHost, HostMatcher::exact("api.example.com"), std::nullopt, std::nullopt},
      {RuleGranularity::appHostAndPort, HostMatcher::exact("api.example.com"), 8443, TransportProtocol::udp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(text(c.granularity)));
    const auto rule = ruleFromPrompt(flowTo(" API.Example.com ", "com.example.fetch"),
                                     {Verdict::deny, RuleScope::forever, c.granularity}, Date{500});
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->app, AppMatcher::signedBy("com.example.fetch", "TEAM123456"));
    EXPECT_EQ(rule->host, c.host);
    EXPECT_EQ(rule->port, c.port);
    EXPECT_EQ(rule->transport, c.transport);
    EXPECT_EQ(rule->action, Verdict::deny);
    EXPECT_EQ(rule->createdAt, Date{500});
    EXPECT_FALSE(rule->expiresAt);
    EXPECT_TRUE(rule->enabled);
  }
}

TEST(PromptRule, UnsignedProgramByPathAndAddressWithoutHostName) {
  const auto rule = ruleFromPrompt(flowTo(std::nullopt, std::nullopt),
                                   {Verdict::ask, RuleScope::untilQuit, RuleGranularity::appAndHost}, Date{1});
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->app, AppMatcher::path("/usr/bin/fetcher"));
  EXPECT_EQ(rule->host, HostMatcher::address("203.0.113.9"));
  // An ask answer lets the flow through, so its rule allows.
  EXPECT_EQ(rule->action, Verdict::allow);
}

TEST(PromptRule, EveryDecision) {
  // Verdict, scope and granularity in every combination, on a signed flow with a host name.
  const FlowEvent flow = flowTo("api.example.com", "com.example.fetch");
  for (Verdict verdict : {Verdict::allow, Verdict::deny, Verdict::ask}) {
    for (RuleScope scope : allRuleScopes) {
      for (RuleGranularity granularity : allRuleGranularities) {
        SCOPED_TRACE(std::string(text(verdict)) + " " + std::string(text(scope)) + " " +
                     std::string(text(granularity)));
        const auto rule = ruleFromPrompt(flow, {verdict, scope, granularity}, Date{42});
        if (scope == RuleScope::once) {
          EXPECT_FALSE(rule);
          continue;
        }
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->action, verdict == Verdict::deny ? Verdict::deny : Verdict::allow);
        EXPECT_EQ(rule->app, AppMatcher::signedBy("com.example.fetch", "TEAM123456"));
        EXPECT_EQ(rule->host.has_value(), granularity != RuleGranularity::app);
        EXPECT_EQ(rule->port.has_value(), granularity == RuleGranularity::appHostAndPort);
        EXPECT_EQ(rule->transport.has_value(), granularity == RuleGranularity::appHostAndPort);
        // Until restart and for ever make the same rule: whoever keeps it decides how long.
        EXPECT_FALSE(rule->expiresAt);
        EXPECT_EQ(rule->createdAt, Date{42});
        EXPECT_TRUE(rule->enabled);
      }
    }
  }
}

TEST(PromptRule, ProgramAndRemoteEdgeCases) {
  // Signed without a team: signed with no team. Unsigned with a team: by its path.
  FlowEvent noTeam = flowTo("a.example", "com.example.fetch");
  noTeam.app.teamIdentifier.reset();
  EXPECT_EQ(ruleFromPrompt(noTeam, {Verdict::allow, RuleScope::forever, RuleGranularity::app}, Date{1})->app,
            AppMatcher::signedBy("com.example.fetch", std::nullopt));
  FlowEvent teamOnly = flowTo("a.example", std::nullopt);
  teamOnly.app.teamIdentifier = "TEAM123456";
  EXPECT_EQ(ruleFromPrompt(teamOnly, {Verdict::allow, RuleScope::forever, RuleGranularity::app}, Date{1})->app,
            AppMatcher::path("/usr/bin/fetcher"));

  FlowEvent dns = flowTo(std::nullopt, "com.example.fetch");
  dns.remote = RemoteEndpoint{"10.0.0.5", 53, std::nullopt};
  const auto byAddress = ruleFromPrompt(dns, {Verdict::deny, RuleScope::forever, RuleGranularity::appAndHost}, Date{1});
  EXPECT_EQ(byAddress->host, HostMatcher::address("10.0.0.5"));
  EXPECT_FALSE(byAddress->port);
  const auto byPort =
      ruleFromPrompt(dns, {Verdict::deny, RuleScope::forever, RuleGranularity::appHostAndPort}, Date{1});
  EXPECT_EQ(byPort->port, std::optional<std::uint16_t>(53));
  EXPECT_EQ(byPort->transport, std::optional<TransportProtocol>(TransportProtocol::udp));

  // A host name that came empty is the host text; the address does not stand in for it.
  const auto empty = ruleFromPrompt(flowTo(std::string(), "com.example.fetch"),
                                    {Verdict::allow, RuleScope::forever, RuleGranularity::appAndHost}, Date{1});
  ASSERT_TRUE(empty->host);
  EXPECT_EQ(empty->host, HostMatcher::parsing(""));
  EXPECT_NE(empty->host, HostMatcher::address("203.0.113.9"));

  // The remote end plays no part for the whole program.
  EXPECT_FALSE(ruleFromPrompt(dns, {Verdict::deny, RuleScope::untilQuit, RuleGranularity::app}, Date{1})->host);
}

TEST(PromptRule, EachRuleGetsItsOwnId) {
  const PromptDecision decision{Verdict::allow, RuleScope::forever, RuleGranularity::app};
  const FlowEvent flow = flowTo("a.example", "com.example.fetch");
  EXPECT_NE(ruleFromPrompt(flow, decision, Date{1})->id, ruleFromPrompt(flow, decision, Date{1})->id);
}

}  // namespace
}  // namespace corvane
