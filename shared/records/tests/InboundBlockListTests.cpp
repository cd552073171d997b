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
