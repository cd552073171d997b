#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

#include "corvane/shared/records/HostPattern.hpp"

namespace corvane {
namespace {

TEST(HostPattern, NormalizedHostTable) {
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"  Example.COM...  ", "example.com"},
      {"\n\tExample.com.\r\n", "example.com"},
      {"\xC2\xA0"
       "B\xC3\x9C"
       "CHER.de\xE2\x80\xA8",
       "b\xC3\xBC"
       "cher.de"},  // NBSP, BÜCHER, line separator
      {"a b.com", "a b.com"},
      {"...", ""},
      {" . ", ""},
      {"", ""},
      {".example.com", ".example.com"},
  };
  for (const Case& c : cases) EXPECT_EQ(HostPattern::normalizedHost(c.input), c.expected) << c.input;
}

TEST(HostPattern, ParseTable) {
  struct Case {
    std::string input;
    std::optional<HostPattern> expected;  // nothing: refused
  } cases[] = {
      {"  *.Example.COM.", HostPattern{"example.com", true}},
      {".example.com", HostPattern{"example.com", true}},
      {"*.example.com..", HostPattern{"example.com", true}},
      {"Mail.Example.Com", HostPattern{"mail.example.com", false}},
      {"..example.com", HostPattern{".example.com", true}},
      {"*..example.com", HostPattern{".example.com", true}},
      {"ex\tample.com", HostPattern{"ex\tample.com", false}},
      {"localhost", HostPattern{"localhost", false}},
      {"*.*.example.com", std::nullopt},
      {"www.*.example.com", std::nullopt},
      {"exa*mple.com", std::nullopt},
      {"ex ample.com", std::nullopt},
      {"*", std::nullopt},
      {"*.", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {" \t\n ", std::nullopt},
      {"*.  ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(HostPattern::parse(c.input), c.expected) << c.input;
}

TEST(HostPattern, MatchTable) {
  struct Case {
    const char* pattern;
    const char* host;
    bool matches;
  } cases[] = {
      {"Example.COM", "EXAMPLE.COM.", true},      {"example.com", "example.com", true},
      {"example.com", "www.example.com", false},  {"example.com", "example.co", false},
      {"*.example.com", "example.com", true},     {"*.example.com", "www.example.com", true},
      {"*.example.com", "a.b.example.com", true}, {"*.example.com", " A.B.Example.com. ", true},
      {"*.example.com", "badexample.com", false}, {"*.example.com", "example.com.evil.net", false},
      {"*.example.com", "xample.com", false},     {"..example.com", "a..example.com", true},
      {"..example.com", ".example.com", true},    {"..example.com", "a.example.com", false},
      {"..example.com", "example.com", false},
  };
  for (const Case& c : cases) {
    std::optional<HostPattern> pattern = HostPattern::parse(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->matches(c.host), c.matches) << c.pattern << " / " << c.host;
  }
}

TEST(HostPattern, EqualityAndHashCoverBothFields) {
  std::unordered_set<HostPattern> set{HostPattern{"example.com", false}, HostPattern{"example.com", true},
                                      HostPattern{"example.org", false}};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(set.contains(*HostPattern::parse(".Example.com")));
  EXPECT_NE(HostPattern({"example.com", false}), HostPattern({"example.com", true}));
}

TEST(HostPattern, JsonRoundTripKeepsStoredValues) {
  // Decoding takes values as stored, without normalising: upper case and a trailing dot survive.
  const HostPattern stored{"Example.COM.", true};
  json::Value value = json::to(stored);
  EXPECT_EQ(value, json::Value::parse(R"({"suffix":"Example.COM.","includesSubdomains":true})"));
  json::Result<HostPattern> back = json::from<HostPattern>(value);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, stored);
}

TEST(HostPattern, JsonRefusesMissingOrMistypedKeys) {
  for (const char* text :
       {R"({"suffix":"example.com"})", R"({"includesSubdomains":false})",
        R"({"suffix":null,"includesSubdomains":false})", R"({"suffix":"example.com","includesSubdomains":1})",
        R"({"suffix":7,"includesSubdomains":false})", R"(["example.com",false])", "null"}) {
    json::Result<HostPattern> result = json::fromText<HostPattern>(text);
    ASSERT_FALSE(result) << text;
    EXPECT_FALSE(result.error().message.empty()) << text;
  }
  json::Result<HostPattern> extra =
      json::fromText<HostPattern>(R"({"suffix":"a.com","includesSubdomains":false,"other":1})");
  ASSERT_TRUE(extra);
  EXPECT_EQ(*extra, HostPattern({"a.com", false}));
}

}  // namespace
}  // namespace corvane
