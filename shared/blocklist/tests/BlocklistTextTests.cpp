// The domain normaliser, the downloaded-list parser and the stored-list reader.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "corvane/shared/blocklist/BlocklistText.hpp"

namespace corvane {
namespace {

using namespace blocklist_text;

TEST(BlocklistHostname, CleansTypedAndListedNames) {
  struct Case {
    std::string input;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"  HTTPS://Ads.Example.COM:8443/path?q=1#top  ", "ads.example.com"},
      {"\tads.example.com\t", "ads.example.com"},
      {"0.0.0.0 tracker.example.net", "tracker.example.net"},
      {"127.0.0.1\ttracker.example.net", "tracker.example.net"},
      {"*.metrics.example.org", "metrics.example.org"},
      {"example.com/path", "example.com"},
      {"example.com?x", "example.com"},
      {"example.com#x", "example.com"},
      {"a-b.c-d.example", "a-b.c-d.example"},
      {"1.2.3.4", "1.2.3.4"},
      {"a..b", "a..b"},  // no label checks beyond the character set
      {"localhost", std::nullopt},
      {"    ", std::nullopt},
      {"", std::nullopt},
      {".example.com", std::nullopt},
      {"example.com.", std::nullopt},
      {"under_score.example.com", std::nullopt},
      {"bücher.de", std::nullopt},
      {"xn--bcher-kva.de", "xn--bcher-kva.de"},
      {"*.", std::nullopt},
      {"https://", std::nullopt},
      {"user@example.com", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(hostname(c.input), c.expected) << c.input;
}

TEST(BlocklistListParser, KeepsTheLastDottedWordOfEachNonCommentLine) {
  const std::string text =
      "# a comment line\n"
      "! an adblock comment\n"
      "0.0.0.0 Tracker.Example.COM\r\n"
      "127.0.0.1 ads.example.net # trailing\n"
      "127.0.0.1 metrics.example.org #comment.with.dots\n"
      "   plain.example.io   \n"
      "\n"
      "localhost\n"
      "0.0.0.0 0.0.0.0\n"
      "https://example.com/path\n"
      "dup.example.io\vdup.example.io\fpaged.example.io\xc2\x85next.example.io\xe2\x80\xa8sep.example.io\n"
      "\xc2\xa0 nbsp.example.io\xc2\xa0\n";
  const std::vector<std::string> seed{"Seed.Example.com", "plain.example.io"};
  const std::vector<std::string> expected{
      "#comment.with.dots", "0.0.0.0",          "dup.example.io",   "nbsp.example.io", "next.example.io",
      "paged.example.io",   "plain.example.io", "seed.example.com", "sep.example.io",  "tracker.example.com"};
  EXPECT_EQ(domainsFromListText(text, seed), expected);
}

TEST(BlocklistListParser, EmptyAndCommentOnlyTextsGiveOnlyTheSeed) {
  const std::vector<std::string> seed{"b.example", "a.example"};
  EXPECT_EQ(domainsFromListText("", seed), (std::vector<std::string>{"a.example", "b.example"}));
  EXPECT_TRUE(domainsFromListText("# only\n! comments\n   \n", {}).empty());
}

TEST(BlocklistSplitting, LineEndsAndWhiteSpace) {
  EXPECT_EQ(splitLines("a\r\nb\rc\n\nd\xe2\x80\xa9"), (std::vector<std::string_view>{"a", "b", "c", "d"}));
  EXPECT_EQ(splitWords(" a\tb \xe3\x80\x80 c\n"), (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_TRUE(splitWords(" \t\n").empty());
  // Broken UTF-8 is kept as bytes of a word, never skipped or read past the end.
  EXPECT_EQ(splitWords("a\xe2\x80 b\xc3"), (std::vector<std::string_view>{"a\xe2\x80", "b\xc3"}));
}

TEST(BlocklistListFile, LineDataJoinsWithoutAFinalLineFeed) {
  EXPECT_EQ(lineData(std::vector<std::string>{}), "");
  EXPECT_EQ(lineData(std::vector<std::string>{"a.com"}), "a.com");
  EXPECT_EQ(lineData(std::vector<std::string>{"a.com", "b.com"}), "a.com\nb.com");
}

TEST(BlocklistListFile, ReaderSplitsAtEveryLfAndCrAndTrims) {
  using namespace std::string_literals;
  const std::string bytes = "A.com\r\n  b.com\t\n\n\tc.COM\rd\x00.com\n\xff.bad\ne.com"s;
  EXPECT_EQ(listFileLines(bytes),
            (std::vector<std::string>{"a.com", "b.com", "c.com", std::string("d\x00.com", 6), "e.com"}));
  EXPECT_TRUE(listFileLines("").empty());
  EXPECT_TRUE(listFileLines("\r\n \n\t").empty());
}

TEST(BlocklistCandidates, NameAndParentsThatStillHoldADot) {
  EXPECT_EQ(candidates("a.b.c.d"), (std::vector<std::string>{"a.b.c.d", "b.c.d", "c.d"}));
  EXPECT_EQ(candidates(".c.d"), (std::vector<std::string>{".c.d", "c.d"}));
  EXPECT_EQ(candidates("localhost"), (std::vector<std::string>{"localhost"}));
}

}  // namespace
}  // namespace corvane
