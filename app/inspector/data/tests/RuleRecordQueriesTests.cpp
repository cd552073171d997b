// What the application reads off the Inspector rule records: kinds, the text form of a
// map-remote server and whether a match covers every host.

#include <gtest/gtest.h>

#include "corvane/app/inspector/data/RuleRecordQueries.hpp"

namespace corvane {
namespace {

using Target = std::optional<RemoteTarget>;

TEST(RuleRecordQueries, TargetFromTypedText) {
  const struct {
    const char* typed;
    Target target;
  } cases[] = {
      {" \n\t ", std::nullopt},
      {"", std::nullopt},
      {"api.example.com", RemoteTarget{"https", "api.example.com", std::nullopt}},
      {"  Staging.Example.COM\n", RemoteTarget{"https", "staging.example.com", std::nullopt}},
      {"HTTP://Staging.Example.com:8080/v1/items?page=2#top", RemoteTarget{"http", "staging.example.com", 8080}},
      {"https://user:secret@example.com/x", RemoteTarget{"https", "example.com", std::nullopt}},
      {"https://example.com:443", RemoteTarget{"https", "example.com", 443}},
      {"localhost:3000", RemoteTarget{"https", "localhost", 3000}},
      {"http://[::1]:8080", RemoteTarget{"http", "::1", 8080}},
      {"http://example.com:99999", RemoteTarget{"http", "example.com", std::nullopt}},
      {"http://example.com:", RemoteTarget{"http", "example.com", std::nullopt}},
      {"ftp://example.com", std::nullopt},
      {"WS://example.com", std::nullopt},
      {"https://:8080", std::nullopt},
      {"http://", std::nullopt},
      // "://" further on: nothing is put in front, and the text has no scheme of its own.
      {"example.com/p?next=https://other.example", std::nullopt},
      {"https://exa mple.com", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(remoteTargetFromText(c.typed), c.target);
  }
}

TEST(RuleRecordQueries, TargetText) {
  const struct {
    RemoteTarget target;
    const char* text;
  } cases[] = {
      {{"https", "example.com", std::nullopt}, "https://example.com"},
      {{"https", "example.com", 443}, "https://example.com"},
      {{"https", "example.com", 80}, "https://example.com:80"},
      {{"http", "example.com", 80}, "http://example.com"},
      {{"http", "example.com", 443}, "http://example.com:443"},
      {{"http", "example.com", 0}, "http://example.com:0"},
      // Read from JSON as written: only exactly "https" has 443 for its default.
      {{"HTTPS", "example.com", 443}, "HTTPS://example.com:443"},
      {{"http", "::1", 8080}, "http://[::1]:8080"},
      {{"https", "fe80::1", std::nullopt}, "https://[fe80::1]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text(c.target), c.text);
  }
}

TEST(RuleRecordQueries, APrintedTargetReadsBackTheSame) {
  const Target parsed = remoteTargetFromText("https://Example.com:443/path");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->port, std::optional<std::uint16_t>(443));
  const std::string printed = text(*parsed);
  EXPECT_EQ(printed, "https://example.com");
  const Target again = remoteTargetFromText(printed);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->scheme, "https");
  EXPECT_EQ(again->host, "example.com");
  EXPECT_EQ(again->port, std::nullopt);
  for (const char* typed : {"http://10.0.0.2:8080", "http://[::1]:9000", "https://api.example:8443"}) {
    SCOPED_TRACE(typed);
    const Target target = remoteTargetFromText(typed);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(remoteTargetFromText(text(*target)), target);
  }
}

TEST(RuleRecordQueries, MatchesAnyHost) {
  const struct {
    const char* host;
    bool any;
  } cases[] = {
      {"", true},
      {"*", true},
      {"  *\t", true},
      {"\u00a0*", true},
      {"*.example.com", false},
      {"\n", false},
      {"example.com", false},
      {"**", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    InspectorRuleMatch match;
    match.host = c.host;
    EXPECT_EQ(matchesAnyHost(match), c.any);
  }
}

TEST(RuleRecordQueries, KindsInOrderWithTheirRawTexts) {
  const char* raws[] = {"breakpoint", "mapLocal", "mapRemote", "rewrite", "slow", "block"};
  ASSERT_EQ(allInspectorRuleKinds.size(), std::size(raws));
  for (std::size_t i = 0; i < allInspectorRuleKinds.size(); ++i) {
    const InspectorRuleKind kind = allInspectorRuleKinds[i];
    EXPECT_EQ(text(kind), raws[i]);
    EXPECT_EQ(inspectorRuleKind(std::string_view(raws[i])), kind);
    EXPECT_EQ(toJSON(kind), json::Value(raws[i]));
    EXPECT_EQ(inspectorRuleKindFromJSON(toJSON(kind)), kind);
  }
  for (const char* other : {"Block", "BLOCK", "map_remote", "mapremote", "", " block"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(inspectorRuleKind(std::string_view(other)), std::nullopt);
    EXPECT_EQ(inspectorRuleKindFromJSON(json::Value(other)), std::nullopt);
  }
  EXPECT_EQ(inspectorRuleKindFromJSON(json::Value(3)), std::nullopt);
  EXPECT_EQ(inspectorRuleKindFromJSON(json::Value::object()), std::nullopt);
}

TEST(RuleRecordQueries, ARulesKindIsItsActionsCase) {
  const struct {
    InspectorRuleAction action;
    InspectorRuleKind kind;
  } cases[] = {
      {InspectorRuleAction::breakpoint({true, false}), InspectorRuleKind::breakpoint},
      {InspectorRuleAction::mapLocal({}), InspectorRuleKind::mapLocal},
      {InspectorRuleAction::mapRemote({"https", "example.com", std::nullopt}), InspectorRuleKind::mapRemote},
      {InspectorRuleAction::rewrite({}), InspectorRuleKind::rewrite},
      {InspectorRuleAction::slow({100, 0}), InspectorRuleKind::slow},
      {InspectorRuleAction::block(451), InspectorRuleKind::block},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(text(c.kind)));
    EXPECT_EQ(kindOf(c.action), c.kind);
  }
}

}  // namespace
}  // namespace corvane
