// What the prompt view writes for a flow, and what each of its controls answers.

#include <gtest/gtest.h>

#include "PromptTestSupport.hpp"
#include "corvane/app/prompts/PromptViewTexts.hpp"

namespace corvane {
namespace {

using namespace prompt;

TEST(PromptViewTexts, HostLineDimsTheLabelsBeforeTheBaseDomain) {
  struct Case {
    std::optional<std::string> hostname;
    HostLine line;
  };
  const Case cases[] = {
      {"edge.api.example.com", {"edge.api.", "example.com"}},
      {"example.com", {"", "example.com"}},                    // equal to its base: one text
      {"Edge.API.Example.com", {"", "Edge.API.Example.com"}},  // does not end with the lower-cased base
      {std::nullopt, {"", "203.0.113.9"}},
      {"", {"", "203.0.113.9"}},
  };
  for (const Case& c : cases) {
    FlowEvent event = testing::promptFlow(c.hostname);
    EXPECT_EQ(hostLine(event.remote), c.line) << c.hostname.value_or("-");
  }
}

TEST(PromptViewTexts, FactsAndPurpose) {
  FlowEvent named = testing::promptFlow("api.example.com", 8443);
  named.remote.address = "2001:db8::1";
  named.transport = TransportProtocol::udp;
  named.direction = FlowDirection::inbound;
  EXPECT_EQ(facts(named, true), (std::vector<std::string>{"[2001:db8::1]", "port 8443", "UDP"}));
  EXPECT_EQ(facts(named, false), (std::vector<std::string>{"[2001:db8::1]", "port 8443", "UDP", "in"}));
  FlowEvent bare = testing::promptFlow(std::nullopt, 80);
  EXPECT_EQ(facts(bare, false), (std::vector<std::string>{"port 80", "TCP", "out"}));
  FlowEvent emptyName = testing::promptFlow(std::string(), 80);
  EXPECT_EQ(facts(emptyName, true).front(), "203.0.113.9") << "an empty host name still came with the flow";

  const std::pair<std::uint16_t, std::optional<std::string>> purposes[] = {
      {25, "Sending mail."},           {465, "Sending mail."},     {587, "Sending mail."},
      {53, "Looking up names."},       {853, "Looking up names."}, {80, "Unencrypted web connection."},
      {123, "Checking the time."},     {143, "Reading mail."},     {993, "Reading mail."},
      {443, "Secure web connection."}, {8443, std::nullopt},       {0, std::nullopt},
  };
  for (const auto& [port, sentence] : purposes) EXPECT_EQ(purposeText(port), sentence) << port;
}

TEST(PromptViewTexts, IdentityDetails) {
  FlowEvent event = testing::promptFlow();
  EXPECT_EQ(programName(event, nullptr), "Fetch");
  const SignatureText withTeam = signature(event.app);
  EXPECT_TRUE(withTeam.isSigned);
  EXPECT_EQ(withTeam.text, "Signed, team TEAM123456");
  EXPECT_EQ(withTeam.accessibility, "Signed, team TEAM123456");
  event.app.teamIdentifier = "";
  EXPECT_EQ(signature(event.app).text, "Signed");
  EXPECT_EQ(detailRows(event), (std::vector<DetailRow>{
                                   {"Identifier", "com.example.fetch", ""},
                                   {"Checksum", "ab12cd34", "ab12cd34"},
                                   {"Path", "/opt/fetch/Fetch  pid 4242", "/opt/fetch/Fetch"},
                               }));
  EXPECT_FALSE(launchedBy(event));

  FlowEvent bare = testing::promptFlow();
  bare.app = AppIdentity{std::nullopt, std::nullopt, "/usr/local/bin/fetcher.sh", std::string()};
  const SignatureText none = signature(bare.app);
  EXPECT_FALSE(none.isSigned);
  EXPECT_EQ(none.text, "Unsigned");
  EXPECT_EQ(none.accessibility, "Unsigned, risky");
  ASSERT_EQ(detailRows(bare).size(), 1u) << "no identifier, and an empty checksum is no row";
  EXPECT_EQ(detailRows(bare)[0].title, "Path");
  EXPECT_EQ(programName(bare, nullptr), "fetcher");

  struct Parent {
    AppIdentity parent;
    LaunchedBy row;
  };
  const Parent parents[] = {
      {{"com.example.shell", "TEAMSHELL1", "/opt/Shell.app/Contents/MacOS/shell-helper.bin", {}},
       {"shell-helper", "team TEAMSHELL1", false}},
      {{std::nullopt, std::nullopt, "/usr/bin/bash", {}}, {"bash", "unsigned", true}},
      {{"deb.bash.bash", std::nullopt, "/usr/bin/bash", {}}, {"bash", "", false}},
  };
  for (const Parent& p : parents) {
    event.parent = p.parent;
    event.parentPID = 7;
    const auto row = launchedBy(event);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, p.row.name);
    EXPECT_EQ(row->note, p.row.note);
    EXPECT_EQ(row->noteWarns, p.row.noteWarns);
  }
}

TEST(PromptViewTexts, TilesAndExplanation) {
  FlowEvent v6 = testing::promptFlow(std::nullopt, 8443);
  v6.remote.address = "2001:db8::1";
  EXPECT_EQ(tile(RuleGranularity::app, v6.remote).detail, "any host, any port");
  EXPECT_EQ(tile(RuleGranularity::appAndHost, v6.remote).detail, "2001:db8::1");
  EXPECT_EQ(tile(RuleGranularity::appHostAndPort, v6.remote).detail, "2001:db8::1:8443");
  EXPECT_EQ(tile(RuleGranularity::appHostAndPort, v6.remote).title, "App + host + port");

  const FlowEvent event = testing::promptFlow("api.example.com", 443);
  struct Case {
    bool simple;
    RuleGranularity granularity;
    RuleScope scope;
    const char* text;
  };
  const Case cases[] = {
      {true, RuleGranularity::appHostAndPort, RuleScope::once,
       "Your answer applies to everything from Fetch, just this once. No rule is saved."},
      {true, RuleGranularity::app, RuleScope::untilQuit,
       "Your answer applies to everything from Fetch, until your next restart."},
      {true, RuleGranularity::app, RuleScope::forever,
       "Your answer applies to everything from Fetch, from now on. Saved as a rule."},
      {false, RuleGranularity::app, RuleScope::once,
       "Your answer applies to everything from Fetch, this connection only. No rule is saved."},
      {false, RuleGranularity::appAndHost, RuleScope::forever,
       "Your answer applies to Fetch to api.example.com, forever. Saved as a rule."},
      {false, RuleGranularity::appHostAndPort, RuleScope::untilQuit,
       "Your answer applies to Fetch to api.example.com, port 443, until the filter restarts."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(explanationOpening) + explanationTarget(event, c.simple, c.granularity, nullptr) + ", " +
                  scopeSentence(c.scope, c.simple),
              c.text);
  }
}

TEST(PromptViewTexts, EachControlsAnswer) {
  struct Case {
    Control control;
    bool simple;
    PromptDecision expected;
  };
  // The user chose "Until restart" and "App + host + port".
  const Case cases[] = {
      {Control::allow, false, {Verdict::allow, RuleScope::untilQuit, RuleGranularity::appHostAndPort}},
      {Control::deny, false, {Verdict::deny, RuleScope::untilQuit, RuleGranularity::appHostAndPort}},
      {Control::allow, true, {Verdict::allow, RuleScope::untilQuit, RuleGranularity::app}},
      {Control::deny, true, {Verdict::deny, RuleScope::untilQuit, RuleGranularity::app}},
      {Control::escape, false, {Verdict::deny, RuleScope::once, RuleGranularity::app}},
      {Control::escape, true, {Verdict::deny, RuleScope::once, RuleGranularity::app}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decision(c.control, RuleScope::untilQuit, RuleGranularity::appHostAndPort, c.simple), c.expected);
  }
  EXPECT_EQ(denyTitle(true), "Block");
  EXPECT_EQ(denyTitle(false), "Deny");
  EXPECT_EQ(waitingBadgeText(7), "1 of 7");
  EXPECT_EQ(waitingAccessibility(3), "3 connections waiting");
}

}  // namespace
}  // namespace corvane
