// Inbound port blocks: which entry decides, their end, and their JSON on the link and in the file.

#include <gtest/gtest.h>

#include "corvane/shared/records/InboundBlockList.hpp"

namespace corvane {
namespace {

using Entry = InboundBlockList::Entry;
constexpr Date now{700'000'000};

TEST(InboundBlockList, FirstEntryOfThePortAndTransportDecides) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::uint16_t port;
    TransportProtocol proto;
    bool blocked;
  };
  const std::vector<Case> cases = {
      {"empty list", {}, 8080, TransportProtocol::tcp, false},
      {"for ever", {{8080, TransportProtocol::tcp, std::nullopt}}, 8080, TransportProtocol::tcp, true},
      {"until later", {{8080, TransportProtocol::tcp, now + 1}}, 8080, TransportProtocol::tcp, true},
      {"until this instant", {{8080, TransportProtocol::tcp, now}}, 8080, TransportProtocol::tcp, false},
      {"until earlier", {{8080, TransportProtocol::tcp, now - 60}}, 8080, TransportProtocol::tcp, false},
      {"other transport", {{8080, TransportProtocol::tcp, std::nullopt}}, 8080, TransportProtocol::udp, false},
      {"other port", {{8080, TransportProtocol::tcp, std::nullopt}}, 8081, TransportProtocol::tcp, false},
      {"port 0 never", {{0, TransportProtocol::tcp, std::nullopt}}, 0, TransportProtocol::tcp, false},
      {"expired first entry hides a later one",
       {{53, TransportProtocol::udp, now - 1}, {53, TransportProtocol::udp, std::nullopt}},
       53,
       TransportProtocol::udp,
       false},
      {"an entry of another transport is skipped",
       {{53, TransportProtocol::tcp, std::nullopt}, {53, TransportProtocol::udp, now + 5}},
       53,
       TransportProtocol::udp,
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InboundBlockList{c.entries}.isBlocked(c.port, c.proto, now), c.blocked) << c.name;
  }
}

TEST(InboundBlockList, UpdateReplacesThePairAndMovesItToTheEnd) {
  struct Case {
    const char* name;
    std::vector<Entry> before;
    bool blocked;
    std::uint16_t port;
    TransportProtocol proto;
    std::optional<Date> until;
    std::vector<Entry> after;
  };
  const Entry ssh{22, TransportProtocol::tcp, std::nullopt};
  const Entry webTCP{5000, TransportProtocol::tcp, now + 900};
  const Entry webUDP{5000, TransportProtocol::udp, std::nullopt};
  const std::vector<Case> cases = {
      {"new block appended", {ssh}, true, 5000, TransportProtocol::tcp, now + 900, {ssh, webTCP}},
      {"re-block replaces whatever its end and moves last",
       {webTCP, ssh},
       true,
       5000,
       TransportProtocol::tcp,
       std::nullopt,
       {ssh, {5000, TransportProtocol::tcp, std::nullopt}}},
      {"the other transport stays", {webTCP, webUDP}, false, 5000, TransportProtocol::tcp, std::nullopt, {webUDP}},
      {"unblocking what has no entry changes nothing", {ssh}, false, 80, TransportProtocol::tcp, std::nullopt, {ssh}},
      {"every entry of the pair goes (a file written by hand)",
       {webTCP, ssh, {5000, TransportProtocol::tcp, std::nullopt}},
       false,
       5000,
       TransportProtocol::tcp,
       std::nullopt,
       {ssh}},
  };
  for (const Case& c : cases) {
    InboundBlockList list{c.before};
    list.update(c.blocked, c.port, c.proto, c.until);
    EXPECT_EQ(list.entries, c.after) << c.name;
  }
}

TEST(InboundBlockList, RemoveExpiredDropsEndsAtOrBeforeTheMomentAndKeepsTheOrder) {
  InboundBlockList list{{
      {80, TransportProtocol::tcp, now + 1},
      {22, TransportProtocol::tcp, now},
      {53, TransportProtocol::udp, std::nullopt},
      {8080, TransportProtocol::tcp, now - 3600},
      {443, TransportProtocol::tcp, now + 3600},
  }};
  list.removeExpired(now);
  EXPECT_EQ(list.entries, (std::vector<Entry>{{80, TransportProtocol::tcp, now + 1},
                                              {53, TransportProtocol::udp, std::nullopt},
                                              {443, TransportProtocol::tcp, now + 3600}}));
  const InboundBlockList endingNow{{{22, TransportProtocol::tcp, now}}};
  EXPECT_FALSE(endingNow.isBlocked(22, TransportProtocol::tcp, now));
}

TEST(InboundBlockList, FileFormRoundTripsAndLeavesOutAbsentEnds) {
  const InboundBlockList list{{{22, TransportProtocol::tcp, std::nullopt}, {5353, TransportProtocol::udp, Date{1.5}}}};
  const json::Value written = json::to(list);
  EXPECT_EQ(json::write(written), R"({"entries":[{"port":22,"proto":"tcp"},{"port":5353,"proto":"udp","until":1.5}]})");
  EXPECT_EQ(json::from<InboundBlockList>(written), list);
}

TEST(InboundBlockList, RefusesEntriesThatCannotBeRead) {
  const std::vector<const char*> bad = {
      R"([{"port":70000,"proto":"tcp"}])",                              // out of range
      R"([{"port":-1,"proto":"tcp"}])",                                 // negative
      R"([{"port":22,"proto":"TCP"}])",                                 // case texts are exact
      R"([{"port":22}])",                                               // transport required
      R"([{"proto":"udp"}])",                                           // port required
      R"([{"port":22,"proto":"tcp","until":"2024-01-01T00:00:00Z"}])",  // the link carries numbers
      R"({"port":22,"proto":"tcp"})",                                   // not a list
  };
  for (const char* text : bad) {
    json::Result<json::Value> value = json::parse(text);
    ASSERT_TRUE(value) << text;
    EXPECT_FALSE(json::listFrom<InboundBlockList::Entry>(*value)) << text;
  }
  EXPECT_FALSE(json::fromText<InboundBlockList>(R"({"entries":[{"port":22,"proto":"sctp"}]})"));
  EXPECT_FALSE(json::fromText<InboundBlockList>(R"({})"));
}

}  // namespace
}  // namespace corvane
