// The Inspector's exclusions: the built-in list whole, parsing of user texts, which entry
// excludes a host, and the JSON form.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "corvane/shared/records/ExclusionEntry.hpp"

namespace corvane {
namespace {

using C = ExclusionCategory;

std::vector<ExclusionEntry> userList(std::vector<std::string> texts, bool withBuiltIn) {
  return ExclusionEntry::withUserPatterns(texts, withBuiltIn
                                                     ? std::span<const ExclusionEntry>(ExclusionEntry::builtIn())
                                                     : std::span<const ExclusionEntry>());
}

std::optional<C> categoryFor(std::string_view host, std::span<const ExclusionEntry> list) {
  std::optional<ExclusionEntry> entry = ExclusionEntry::bestMatch(host, list);
  return entry ? std::optional<C>(entry->category) : std::nullopt;
}

TEST(ExclusionEntry, BuiltInListIsWholeAndInCategoryOrder) {
  const std::vector<ExclusionEntry>& list = ExclusionEntry::builtIn();
  ASSERT_EQ(list.size(), 90u);
  EXPECT_EQ(&list, &ExclusionEntry::builtIn());  // built once

  const std::map<C, std::size_t> expectedSizes = {{C::banking, 50},        {C::healthAndGovernment, 10},
                                                  {C::systemServices, 10}, {C::pinned, 17},
                                                  {C::corvane, 3},         {C::user, 0}};
  std::size_t at = 0;
  std::unordered_set<ExclusionEntry> seen;
  std::unordered_set<std::string> suffixes;
  for (C category : allExclusionCategories) {
    std::span<const std::string_view> texts = ExclusionEntry::builtInPatternTexts(category);
    ASSERT_EQ(texts.size(), expectedSizes.at(category)) << text(category);
    EXPECT_EQ(ExclusionEntry::entries(list, category).size(), texts.size());
    for (std::string_view patternText : texts) {
      ASSERT_LT(at, list.size());
      const ExclusionEntry& entry = list[at++];
      // Every built-in text is "*." and a domain already in normal form, so none is dropped.
      EXPECT_TRUE(patternText.starts_with("*.")) << patternText;
      EXPECT_EQ(entry.category, category) << patternText;
      EXPECT_TRUE(entry.pattern.includesSubdomains) << patternText;
      EXPECT_EQ(entry.pattern.suffix, patternText.substr(2));
      EXPECT_TRUE(seen.insert(entry).second) << patternText;
      EXPECT_TRUE(suffixes.insert(entry.pattern.suffix).second) << "listed twice: " << patternText;
    }
  }
  EXPECT_EQ(at, list.size());
}

TEST(ExclusionEntry, BuiltInCoversTheNamedServices) {
  struct Case {
    const char* host;
    C category;
  } cases[] = {
      {"www.paypal.com", C::banking},
      {"www.paypalobjects.com", C::banking},
      {"api.stripe.com", C::banking},
      {"online.mbank.pl", C::banking},
      {"blik.com", C::banking},
      {"secure.visa.com", C::banking},
      {"portal.example.bank", C::banking},
      {"pacjent.gov.pl", C::healthAndGovernment},
      {"irs.gov", C::healthAndGovernment},
      {"www.gov.uk", C::healthAndGovernment},
      {"ec.europa.eu", C::healthAndGovernment},
      {"deb.debian.org", C::systemServices},
      {"api.snapcraft.io", C::systemServices},
      {"dl.flathub.org", C::systemServices},
      {"my.1password.eu", C::pinned},
      {"chat.signal.org", C::pinned},
      {"g.whatsapp.net", C::pinned},
      {"controlplane.tailscale.com", C::pinned},
      {"updates.quillot.com", C::corvane},
  };
  for (const Case& c : cases) EXPECT_EQ(categoryFor(c.host, ExclusionEntry::builtIn()), c.category) << c.host;
  EXPECT_EQ(categoryFor("example.com", ExclusionEntry::builtIn()), std::nullopt);
  EXPECT_EQ(categoryFor("notpaypal.com", ExclusionEntry::builtIn()), std::nullopt);
}

TEST(ExclusionEntry, UserTextsParseLikeHostPatterns) {
  struct Case {
    std::string text;
    std::optional<HostPattern> pattern;
  } cases[] = {
      {"  Example.COM.. ", HostPattern{"example.com", false}},
      {"*.example.com", HostPattern{"example.com", true}},
      {".example.com", HostPattern{"example.com", true}},
      {"\n*.Example.com\t", HostPattern{"example.com", true}},
      {"*", std::nullopt},
      {"*.", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"a*b.com", std::nullopt},
      {"a b.com", std::nullopt},
  };
  std::vector<std::string> texts;
  std::vector<HostPattern> expected;
  for (const Case& c : cases) {
    texts.push_back(c.text);
    if (c.pattern) expected.push_back(*c.pattern);
  }
  const std::vector<ExclusionEntry> parsed = ExclusionEntry::parse(texts, C::user);
  ASSERT_EQ(parsed.size(), expected.size());
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    EXPECT_EQ(parsed[i].pattern, expected[i]) << i;
    EXPECT_EQ(parsed[i].category, C::user);
  }
}

TEST(ExclusionEntry, BestMatchPicksLongestThenExact) {
  struct Case {
    std::vector<std::string> user;
    bool withBuiltIn;
    const char* host;
    std::optional<C> category;
  } cases[] = {
      // Hosts are normalised like patterns.
      {{"bank.example"}, false, "  BANK.Example... ", C::user},
      // "*." covers the domain itself and names below it at any depth, on a dot boundary only.
      {{"*.example.com"}, false, "example.com", C::user},
      {{"*.example.com"}, false, "a.b.c.example.com", C::user},
      {{"*.example.com"}, false, "badexample.com", std::nullopt},
      {{"example.com"}, false, "www.example.com", std::nullopt},
      // An exact user pattern beside a built-in one with subdomains for the same domain.
      {{"paypal.com"}, true, "paypal.com", C::user},
      {{"paypal.com"}, true, "www.paypal.com", C::banking},
      // Identical to a built-in pattern: the built-in entry comes first and stays.
      {{"*.paypal.com"}, true, "www.paypal.com", C::banking},
      // The inner domain wins by length whatever the order.
      {{"*.inner.example.org", "*.example.org"}, false, "x.inner.example.org", C::user},
      {{"*.debian.org"}, false, "x.security.debian.org", C::user},
      // Without the built-in list (unsecure mode) only the user's entries exclude.
      {{}, false, "www.paypal.com", std::nullopt},
      {{"*.example.com"}, false, "", std::nullopt},
      {{"*.example.com"}, false, " . ", std::nullopt},
      {{}, true, "", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::vector<ExclusionEntry> list = userList(c.user, c.withBuiltIn);
    EXPECT_EQ(categoryFor(c.host, list), c.category) << "'" << c.host << "'";
  }
  // A built-in entry that lies inside another built-in one is the one reported.
  std::optional<ExclusionEntry> security =
      ExclusionEntry::bestMatch("a.security.debian.org", ExclusionEntry::builtIn());
  ASSERT_TRUE(security);
  EXPECT_EQ(security->pattern.suffix, "security.debian.org");
}

TEST(ExclusionEntry, OrderDecidesOnlyBetweenEqualEntries) {
  const ExclusionEntry first{HostPattern{"example.com", true}, C::pinned};
  const ExclusionEntry second{HostPattern{"example.com", true}, C::user};
  const ExclusionEntry exact{HostPattern{"example.com", false}, C::systemServices};
  const std::vector<ExclusionEntry> a{first, second};
  const std::vector<ExclusionEntry> b{second, first};
  const std::vector<ExclusionEntry> c{exact, first};
  EXPECT_EQ(ExclusionEntry::bestMatch("example.com", a), first);
  EXPECT_EQ(ExclusionEntry::bestMatch("example.com", b), second);
  EXPECT_EQ(ExclusionEntry::bestMatch("example.com", c), exact);
  EXPECT_EQ(ExclusionEntry::bestMatch("www.example.com", c), first);
  EXPECT_EQ(ExclusionEntry::bestMatch("example.com", std::vector<ExclusionEntry>{}), std::nullopt);
}

TEST(ExclusionEntry, JsonForm) {
  const ExclusionEntry entry{HostPattern{"example.com", true}, C::healthAndGovernment};
  EXPECT_EQ(*json::toText(entry),
            R"({"category":"healthAndGovernment","pattern":{"includesSubdomains":true,"suffix":"example.com"}})");
  for (C category : allExclusionCategories) {
    const ExclusionEntry e{HostPattern{"a.b", false}, category};
    EXPECT_EQ(json::fromText<ExclusionEntry>(*json::toText(e)), e) << text(category);
    EXPECT_EQ(parseExclusionCategory(text(category)), category);
  }
  const char* refused[] = {
      R"({"category":"Banking","pattern":{"includesSubdomains":true,"suffix":"a.b"}})",
      R"({"category":"other","pattern":{"includesSubdomains":true,"suffix":"a.b"}})",
      R"({"pattern":{"includesSubdomains":true,"suffix":"a.b"}})",
      R"({"category":"user"})",
      R"({"category":"user","pattern":{"suffix":"a.b"}})",
      R"({"category":"user","pattern":"*.a.b"})",
      R"({"category":1,"pattern":{"includesSubdomains":true,"suffix":"a.b"}})",
  };
  for (const char* text : refused) EXPECT_FALSE(json::fromText<ExclusionEntry>(text)) << text;
}

TEST(ExclusionEntry, EqualityAndHashCoverCategory) {
  const ExclusionEntry a{HostPattern{"example.com", true}, C::user};
  const ExclusionEntry b{HostPattern{"example.com", true}, C::pinned};
  const ExclusionEntry c{HostPattern{"example.com", false}, C::user};
  EXPECT_NE(a, b);
  EXPECT_NE(a, c);
  const std::unordered_set<ExclusionEntry> set{a, b, c, a};
  EXPECT_EQ(set.size(), 3u);
}

}  // namespace
}  // namespace corvane
