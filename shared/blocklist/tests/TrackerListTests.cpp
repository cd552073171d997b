// The plain tracker list's host test and which form of the tracker state answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/blocklist/TrackerList.hpp"

namespace corvane {
namespace {

TEST(TrackerListContains, TriesTheNameAndParentsOfTwoOrMoreLabels) {
  struct Case {
    std::vector<std::string> listed;
    const char* host;
    bool found;
  };
  const Case cases[] = {
      {{"example.com"}, "example.com", true},
      {{"example.com"}, "www.example.com", true},
      {{"example.com"}, "a.b.c.example.com", true},
      {{"example.com"}, "EXAMPLE.COM.", true},
      {{"example.com"}, "com", false},
      {{"example.com"}, "notexample.com", false},
      {{"example.com"}, "example.com.evil", false},
      {{"example.com"}, "example.com..", false},
      {{"c.d"}, "a.b.c.d", true},
      {{"b.c.d"}, "a.b.c.d", true},
      {{"d"}, "a.b.c.d", false},  // the last label alone is never looked up
      {{"com"}, ".com", false},
      {{"localhost"}, "localhost", true},  // a name without a dot is looked up whole
      {{"localhost"}, "LocalHost.", true},
      {{"."}, ".", true},  // a lone dot keeps its dot
      {{""}, ".", false},
      {{"", "example.com"}, "", true},
      {{}, "example.com", false},
      {{}, "", false},
      // Full Unicode lower-casing, not only ASCII.
      {{"bücher.de"}, "SHOP.BÜCHER.DE", true},
      {{"éxample.com"}, "ÉXAMPLE.COM.", true},
      {{"i̇stanbul.tr"}, "İSTANBUL.TR", true},
  };
  for (const auto& c : cases) {
    const auto list = TrackerList::fromReceived(c.listed);
    EXPECT_EQ(list.contains(c.host), c.found) << "host \"" << c.host << "\"";
  }
}

TEST(TrackerListFromReceived, FoldsEveryNameToLowerCase) {
  const auto list = TrackerList::fromReceived({"Ads.Example.COM", "ads.example.com", "ÖKO.DE"});
  EXPECT_EQ(list.domains, (TrackerList::Domains{"ads.example.com", "öko.de"}));
  EXPECT_EQ(list, TrackerList::fromReceived({"öko.de", "ADS.EXAMPLE.COM"}));
  EXPECT_NE(list, TrackerList::fromReceived({"öko.de"}));
}

TEST(TrackerBlocklist, IndexWithHashesAnswersAloneElseTheList) {
  TrackerBlocklist state;
  state.capped = TrackerList::fromReceived({"listed.example"});
  EXPECT_TRUE(state.contains("www.listed.example"));
  EXPECT_FALSE(state.contains("indexed.example"));

  state.index = BlocklistIndex::compiled(std::vector<std::string>{"indexed.example"});
  EXPECT_TRUE(state.contains("www.indexed.example"));
  EXPECT_FALSE(state.contains("www.listed.example"));  // the list is not consulted at all
}

TEST(TrackerBlocklist, LongListCompilesToAnIndexThatMatchesLikeTheList) {
  std::vector<std::string> names;
  for (int i = 0; i < 1500; ++i) names.push_back("Tracker" + std::to_string(i) + ".Example.NET");
  names.push_back("");
  const auto list = TrackerList::fromReceived(names);
  const TrackerBlocklist state{BlocklistIndex::compiled(list.domains), list};

  EXPECT_EQ(state.index.count(), 1500u);
  for (const char* host : {"tracker0.example.net", "cdn.TRACKER1499.example.net.", "tracker1500.example.net",
                           "example.net", "tracker7.example.org"}) {
    EXPECT_EQ(state.contains(host), list.contains(host)) << host;
  }
  EXPECT_TRUE(state.contains("cdn.tracker42.example.net"));
  EXPECT_FALSE(state.contains("example.net"));
}

}  // namespace
}  // namespace corvane
