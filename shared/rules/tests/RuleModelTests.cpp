// Rules and matchers: JSON form, typed-text parsing, validation messages, matching and precision.

#include <gtest/gtest.h>

#include "corvane/shared/rules/Rule.hpp"
#include "corvane/shared/rules/RuleImport.hpp"

namespace corvane {
namespace {

const std::string kNetworkTail =
    " is not a valid network. Use an address and a prefix length of 0 to 32 for IPv4 or 0 to 128 for IPv6, "
    "for example 192.168.0.0/16.";
const std::string kHostnameTail = " is not a valid hostname, for example www.example.com.";
const std::string kAddressTail = " is not a valid IPv4 or IPv6 address.";

Rule minimalRule() {
  Rule r;
  r.id = *Uuid::parse("11111111-2222-4333-8444-555555555555");
  r.app = AppMatcher::any();
  r.action = Verdict::deny;
  r.createdAt = Date{0};
  r.enabled = true;
  return r;
}

TEST(RuleJson, MinimalRuleHasFiveKeys) {
  EXPECT_EQ(
      *json::toText(minimalRule()),
      R"({"action":"deny","app":{"any":{}},"createdAt":0.0,"enabled":true,"id":"11111111-2222-4333-8444-555555555555"})");
  EXPECT_EQ(
      *json::toText(minimalRule(), json::DateForm::iso8601),
      R"({"action":"deny","app":{"any":{}},"createdAt":"2001-01-01T00:00:00Z","enabled":true,"id":"11111111-2222-4333-8444-555555555555"})");
}

TEST(RuleJson, EveryMatcherKindExactForm) {
  struct Case {
    AppMatcher app;
    HostMatcher host;
    const char* appJson;
    const char* hostJson;
  } cases[] = {
      {AppMatcher::signedBy("com.a", "TEAM1"), HostMatcher::exact("a.com"),
       R"({"signed":{"identifier":"com.a","teamIdentifier":"TEAM1"}})", R"({"exact":{"_0":"a.com"}})"},
      {AppMatcher::signedBy("com.a"), HostMatcher::suffix("b.com"), R"({"signed":{"identifier":"com.a"}})",
       R"({"suffix":{"_0":"b.com"}})"},
      {AppMatcher::path("/usr/bin/x"), HostMatcher::address("10.0.0.1"), R"({"path":{"_0":"/usr/bin/x"}})",
       R"({"address":{"_0":"10.0.0.1"}})"},
      {AppMatcher::signedPrefix("com.a."), HostMatcher::cidr("10.0.0.0", 8), R"({"signedPrefix":{"_0":"com.a."}})",
       R"({"cidr":{"network":"10.0.0.0","prefix":8}})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::write(json::to(c.app)), c.appJson);
    EXPECT_EQ(json::write(json::to(c.host)), c.hostJson);
    EXPECT_EQ(*json::fromText<AppMatcher>(c.appJson), c.app);
    EXPECT_EQ(*json::fromText<HostMatcher>(c.hostJson), c.host);
  }
}

TEST(RuleJson, FullRuleRoundTripsByForm) {
  Rule r = minimalRule();
  r.app = AppMatcher::signedBy("com.a", "TEAM1");
  r.host = HostMatcher::suffix("example.com");
  r.port = 443;
  r.transport = TransportProtocol::udp;
  r.createdAt = Date{700000000.25};
  r.expiresAt = Date{800000000.5};
  r.enabled = false;
  EXPECT_EQ(*json::fromText<Rule>(*json::toText(r)), r);  // numbers keep the fraction
  auto fromFile = json::fromText<Rule>(*json::toText(r, json::DateForm::iso8601), json::DateForm::iso8601);
  ASSERT_TRUE(fromFile);
  EXPECT_NE(*fromFile, r);  // the file form drops the fraction of a second
  EXPECT_EQ(fromFile->createdAt, Date{700000000});
  EXPECT_EQ(fromFile->expiresAt, Date{800000000});
}

TEST(RuleJson, MatcherReadingTable) {
  struct Case {
    const char* text;
    bool reads;
  } cases[] = {
      {R"({"any":{}})", true},
      {R"({"any":{},"other":5})", true},
      {R"({"signed":{"identifier":"x","teamIdentifier":null}})", true},
      {R"({"any":true})", false},
      {R"({"any":null})", false},
      {R"({"any":{},"path":{"_0":"/x"}})", false},
      {R"({})", false},
      {R"({"path":{}})", false},
      {R"({"signed":{"teamIdentifier":"T"}})", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::fromText<AppMatcher>(c.text).has_value(), c.reads) << c.text;
  }
  EXPECT_EQ(json::fromText<AppMatcher>(R"({"any":{},"path":{"_0":"/x"}})").error().message,
            "Invalid number of keys found, expected one.");
  EXPECT_EQ(json::fromText<HostMatcher>("{}").error().message, "Invalid number of keys found, expected one.");
  auto noTeam = json::fromText<AppMatcher>(R"({"signed":{"identifier":"x","teamIdentifier":null}})");
  EXPECT_EQ(json::write(json::to(*noTeam)), R"({"signed":{"identifier":"x"}})");
  EXPECT_TRUE(json::fromText<HostMatcher>(R"({"cidr":{"network":"10.0.0.0","prefix":200}})"));
  EXPECT_FALSE(json::fromText<HostMatcher>(R"({"cidr":{"network":"10.0.0.0"}})"));
}

TEST(RuleJson, RuleReadingTable) {
  const json::Value base = json::to(minimalRule());
  struct Case {
    const char* name;
    std::function<void(json::Value&)> edit;
    bool reads;
  } cases[] = {
      {"optional nulls",
       [](json::Value& v) {
         v["host"] = nullptr;
         v["port"] = nullptr;
         v["expiresAt"] = nullptr;
       },
       true},
      {"no enabled", [](json::Value& v) { v.erase("enabled"); }, false},
      {"port 65536", [](json::Value& v) { v["port"] = 65536; }, false},
      {"transport unknown", [](json::Value& v) { v["transport"] = "sctp"; }, false},
      {"action upper case", [](json::Value& v) { v["action"] = "Deny"; }, false},
      {"bad host matcher",
       [](json::Value& v) {
         v["host"] = {{"wildcard", {{"_0", "x"}}}};
       },
       false},
      {"id not uuid", [](json::Value& v) { v["id"] = "1"; }, false},
  };
  for (const auto& c : cases) {
    json::Value v = base;
    c.edit(v);
    EXPECT_EQ(json::from<Rule>(v).has_value(), c.reads) << c.name;
  }
  json::Value list = json::Value::array({base, base});
  EXPECT_TRUE(json::listFrom<Rule>(list));
  list[1].erase("enabled");
  EXPECT_FALSE(json::listFrom<Rule>(list));
}

TEST(RuleJson, FileDatesMustBeWholeSeconds) {
  json::Value v = json::to(minimalRule(), json::DateForm::iso8601);
  v["createdAt"] = "2024-01-01T00:00:00.500Z";
  EXPECT_FALSE(json::from<Rule>(v, json::DateForm::iso8601));
  v["createdAt"] = 0;
  EXPECT_FALSE(json::from<Rule>(v, json::DateForm::iso8601));
}

TEST(HostMatcherParsing, Table) {
  struct Case {
    const char* text;
    HostMatcher expected;
  } cases[] = {
      {"  *.A.B.C.  ", HostMatcher::suffix("a.b.c")},
      {"10.1.2.3/8", HostMatcher::cidr("10.1.2.3", 8)},
      {"::ffff:10.0.0.1", HostMatcher::address("10.0.0.1")},
      {"::ffff:192.168.0.0/112", HostMatcher::cidr("192.168.0.0", 16)},
      {"A..B", HostMatcher::exact("a..b")},
      {"", HostMatcher::exact("")},
      {".Example.com", HostMatcher::exact(".example.com")},
      {"\tWWW.Example.COM.", HostMatcher::exact("www.example.com")},
      {"FE80::1", HostMatcher::address("fe80::1")},
      {"*.", HostMatcher::suffix("")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostMatcher::parsing(c.text), c.expected)
        << c.text << " gave " << HostMatcher::parsing(c.text).description();
  }
}

TEST(HostMatcherValidation, Messages) {
  struct Case {
    const char* text;
    std::optional<std::string> message;
  } cases[] = {
      {"   ", "Enter a host."},
      {"10.0.0.0/33", "\"10.0.0.0/33\"" + kNetworkTail},
      {" 10.0.0.0/8 ", std::nullopt},
      {"*.", "\"\"" + kHostnameTail},
      {"fe80::1", std::nullopt},
      {"example.com", std::nullopt},
      {"*.example.com", std::nullopt},
      {"exa mple.com", "\"exa mple.com\"" + kHostnameTail},
      {"a..b", "\"a..b\"" + kHostnameTail},
      {"host\n", "\"host\n\"" + kHostnameTail},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostMatcher::validationMessage(c.text), c.message) << c.text;
  }
}

TEST(HostMatcherProblem, StoredMatchers) {
  struct Case {
    HostMatcher matcher;
    std::optional<std::string> problem;
  } cases[] = {
      {HostMatcher::cidr("10.0.0.0", 200), "\"10.0.0.0/200\"" + kNetworkTail},
      {HostMatcher::cidr("10.0.0.0", -1), "\"10.0.0.0/-1\"" + kNetworkTail},
      {HostMatcher::cidr(" 10.0.0.0", 8), std::nullopt},
      {HostMatcher::cidr("::1", 128), std::nullopt},
      {HostMatcher::suffix("*.example.com"), std::nullopt},
      {HostMatcher::suffix("example..com"), "\"example..com\"" + kHostnameTail},
      {HostMatcher::exact("10.0.0.0/8"), std::nullopt},
      {HostMatcher::exact("10.0.0.0/99"), "\"10.0.0.0/99\"" + kNetworkTail},
      {HostMatcher::exact("Example.COM."), std::nullopt},
      {HostMatcher::exact("a b"), "\"a b\"" + kHostnameTail},
      {HostMatcher::address("300.1.1.1"), "\"300.1.1.1\"" + kAddressTail},
      {HostMatcher::address("::ffff:1.2.3.4"), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.matcher.problem(), c.problem) << c.matcher.description();
  }
}

TEST(RuleImport, SkipsRulesWithProblemsByPosition) {
  Rule a = minimalRule(), b = minimalRule(), c = minimalRule();
  b.host = HostMatcher::address("300.1.1.1");
  c.host = HostMatcher::exact("ok.example");
  c.id = Uuid::random();
  RuleImport imported({a, b, c});
  ASSERT_EQ(imported.rules.size(), 2u);
  EXPECT_EQ(imported.rules[0], a);
  EXPECT_EQ(imported.rules[1], c);
  ASSERT_EQ(imported.skipped.size(), 1u);
  EXPECT_EQ(imported.skipped[0].number, 2);
  EXPECT_EQ(imported.skipped[0].reason, "\"300.1.1.1\"" + kAddressTail);
}

TEST(HostMatcherMatching, Table) {
  auto endpoint = [](const char* address, std::optional<std::string> host) {
    return RemoteEndpoint{address, 443, std::move(host)};
  };
  struct Case {
    HostMatcher matcher;
    RemoteEndpoint endpoint;
    bool matches;
  } cases[] = {
      {HostMatcher::exact("Example.com"), endpoint("1.1.1.1", "EXAMPLE.com."), true},
      {HostMatcher::exact("example.com"), endpoint("1.1.1.1", std::nullopt), false},
      {HostMatcher::exact("example.com"), endpoint("1.1.1.1", "example..com"), false},
      {HostMatcher::suffix("b.c"), endpoint("1.1.1.1", "a.b.c"), true},
      {HostMatcher::suffix("b.c"), endpoint("1.1.1.1", "x.A.B.C."), true},
      {HostMatcher::suffix("b.c"), endpoint("1.1.1.1", "b.c"), false},
      {HostMatcher::suffix("b.c"), endpoint("1.1.1.1", "ab.c"), false},
      {HostMatcher::address("10.0.0.1"), endpoint("::ffff:10.0.0.1", std::nullopt), true},
      {HostMatcher::address("::ffff:10.0.0.1"), endpoint("10.0.0.1", "ignored.example"), true},
      {HostMatcher::address("Printer.Local"), endpoint("printer.local", std::nullopt), true},
      {HostMatcher::cidr("::ffff:192.168.1.0", 120), endpoint("192.168.1.77", std::nullopt), true},
      {HostMatcher::cidr("::ffff:192.168.1.0", 120), endpoint("192.168.2.1", std::nullopt), false},
      {HostMatcher::cidr("10.0.0.0", 33), endpoint("10.0.0.1", std::nullopt), false},
      {HostMatcher::cidr("10.0.0.0", -1), endpoint("10.0.0.1", std::nullopt), false},
      {HostMatcher::cidr("10.0.0.0", 8), endpoint("not-an-address", std::nullopt), false},
      {HostMatcher::cidr("::", 1), endpoint("10.0.0.1", std::nullopt), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.matcher.matches(c.endpoint), c.matches)
        << c.matcher.description() << " vs " << c.endpoint.address << " " << c.endpoint.hostname.value_or("-");
  }
}

TEST(HostPrecision, Ordering) {
  const HostPrecision abc = HostMatcher::suffix("a.b.c").precision();
  const HostPrecision bc = HostMatcher::suffix("b.c").precision();
  const HostPrecision net24 = HostMatcher::cidr("10.0.0.0", 24).precision();
  const HostPrecision net8 = HostMatcher::cidr("10.0.0.0", 8).precision();
  const HostPrecision exact = HostMatcher::exact("x").precision();
  EXPECT_EQ(abc, (HostPrecision{1, 3}));
  EXPECT_GT(abc, bc);
  EXPECT_GT(bc, net24);
  EXPECT_EQ(net24, net8);
  EXPECT_GT(exact, abc);
  EXPECT_EQ(exact, HostMatcher::address("1.2.3.4").precision());
  EXPECT_EQ(HostMatcher::suffix(".b.c.").precision(), bc);
  EXPECT_EQ(minimalRule().hostPrecision(), (HostPrecision{0, 0}));
}

TEST(AppMatcherMatching, Table) {
  const AppIdentity withTeam{"com.a", "T1", "/a", std::nullopt};
  const AppIdentity noTeam{"com.a", std::nullopt, "/a", std::nullopt};
  const AppIdentity unsignedApp{std::nullopt, std::nullopt, "/a", std::nullopt};
  EXPECT_TRUE(AppMatcher::signedBy("com.a").matches(withTeam));
  EXPECT_TRUE(AppMatcher::signedBy("com.a").matches(noTeam));
  EXPECT_TRUE(AppMatcher::signedBy("com.a", "T1").matches(withTeam));
  EXPECT_FALSE(AppMatcher::signedBy("com.a", "T1").matches(noTeam));
  EXPECT_FALSE(AppMatcher::signedBy("COM.A").matches(withTeam));
  EXPECT_TRUE(AppMatcher::path("/a").matches(unsignedApp));
  EXPECT_FALSE(AppMatcher::signedPrefix("").matches(unsignedApp));
  EXPECT_TRUE(AppMatcher::signedPrefix("").matches(noTeam));
  EXPECT_TRUE(AppMatcher::any().matches(unsignedApp));
  EXPECT_NE(AppMatcher::signedBy("x"), AppMatcher::signedBy("x", ""));
}

}  // namespace
}  // namespace corvane
