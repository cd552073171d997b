// Following DNS flows from their real bytes: queries remembered, answers paired per flow and
// recorded in the hostname cache by the flow's attribution, TCP framing across chunks.

#include "corvane/shared/dns/DNSSniffer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DNSTestPackets.hpp"

namespace corvane {
namespace {

using test::Bytes;
using test::concat;
using test::DNSPacket;

const Date t0{700000000};
const std::string appKey = "signed:com.example.browser|ABCDE12345";

Uuid flowId(std::uint32_t n) {
  Uuid id;
  for (int i = 0; i < 4; ++i) id.bytes[static_cast<std::size_t>(12 + i)] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
  return id;
}

DNSPacket wwwAnswer(std::uint16_t id, const char* address = "93.184.216.34") {
  return DNSPacket::answer(id, "www.example.com").a("www.example.com", address, 300);
}

class DNSSnifferTest : public ::testing::Test {
 protected:
  DNSSniffer sniffer{64};
  const Uuid flow = flowId(1);

  void begin(TransportProtocol transport = TransportProtocol::udp,
             DNSAttribution attribution = DNSAttribution::app(appKey), Date now = t0) {
    sniffer.beginFlow(flow, transport, std::move(attribution), now);
  }
  void send(const Bytes& bytes, Date now = t0, const Uuid* on = nullptr) {
    sniffer.observeOutbound(bytes, on ? *on : flow, TransportProtocol::udp, std::nullopt, now);
  }
  std::vector<DNSResponse> receive(const Bytes& bytes, Date now = t0 + 0.05, const Uuid* on = nullptr) {
    return sniffer.observeInbound(bytes, on ? *on : flow, now);
  }
  std::optional<std::string> named(const char* address, std::optional<std::string_view> app = appKey) {
    return sniffer.cache().hostname(address, app, t0 + 1);
  }
};

TEST_F(DNSSnifferTest, PairsAnUDPAnswerRecordsItForTheProgramAndReturnsIt) {
  begin();
  send(DNSPacket::query(0x1234, "www.example.com").bytes());
  const DNSPacket answer = wwwAnswer(0x1234);
  EXPECT_EQ(receive(answer.bytes()), std::vector<DNSResponse>{answer.parsed()});
  EXPECT_EQ(named("93.184.216.34"), "www.example.com");
  EXPECT_EQ(named("93.184.216.34", "path:/usr/bin/other"), std::nullopt);
  EXPECT_EQ(named("93.184.216.34", std::nullopt), std::nullopt);
}

TEST_F(DNSSnifferTest, RecordsByTheFlowsAttribution) {
  struct Case {
    const char* name;
    DNSAttribution attribution;
    std::optional<std::string> forProgram;
    std::optional<std::string> forOthers;
  } const cases[] = {
      {"app", DNSAttribution::app(appKey), "www.example.com", std::nullopt},
      {"global", DNSAttribution::global(), "www.example.com", "www.example.com"},
      {"none", DNSAttribution::none(), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    DNSSniffer fresh(64);
    fresh.beginFlow(flow, TransportProtocol::udp, c.attribution, t0);
    fresh.observeOutbound(DNSPacket::query(7, "www.example.com").bytes(), flow, TransportProtocol::udp, std::nullopt,
                          t0);
    // Paired responses are returned whatever the attribution.
    EXPECT_EQ(fresh.observeInbound(wwwAnswer(7).bytes(), flow, t0).size(), 1u) << c.name;
    EXPECT_EQ(fresh.cache().hostname("93.184.216.34", appKey, t0), c.forProgram) << c.name;
    EXPECT_EQ(fresh.cache().hostname("93.184.216.34", "path:/bin/other", t0), c.forOthers) << c.name;
  }
}

TEST_F(DNSSnifferTest, AnswerMustMatchIdNameTypeAndClassOfAPendingQuery) {
  struct Case {
    const char* name;
    DNSPacket answer;
    bool paired;
  } const cases[] = {
      {"same", wwwAnswer(9), true},
      {"name in other case with a trailing dot",
       DNSPacket::answer(9, "WWW.Example.COM.").a("www.example.com", "93.184.216.34", 300), true},
      {"other id", wwwAnswer(10), false},
      {"other type", DNSPacket::answer(9, "www.example.com", 28), false},
      {"other class", DNSPacket::response(9).question("www.example.com", 1, 3), false},
      {"other name", DNSPacket::answer(9, "mail.example.com"), false},
      {"two questions", DNSPacket::answer(9, "www.example.com").question("www.example.com"), false},
      {"no question", DNSPacket::response(9).a("www.example.com", "93.184.216.34", 300), false},
  };
  for (const Case& c : cases) {
    DNSSniffer fresh(64);
    fresh.beginFlow(flow, TransportProtocol::udp, DNSAttribution::global(), t0);
    fresh.observeOutbound(DNSPacket::query(9, "www.example.com").bytes(), flow, TransportProtocol::udp, std::nullopt,
                          t0);
    EXPECT_EQ(fresh.observeInbound(c.answer.bytes(), flow, t0 + 1).size(), c.paired ? 1u : 0u) << c.name;
  }
}

TEST_F(DNSSnifferTest, AQueryIsUsedUpByItsFirstAnswer) {
  begin();
  send(DNSPacket::query(5, "www.example.com").bytes());
  EXPECT_EQ(receive(wwwAnswer(5).bytes()).size(), 1u);
  EXPECT_TRUE(receive(wwwAnswer(5, "192.0.2.66").bytes()).empty());
  EXPECT_EQ(named("192.0.2.66"), std::nullopt);
  // A repeated query waits twice and can be answered twice.
  send(DNSPacket::query(6, "www.example.com").bytes());
  send(DNSPacket::query(6, "www.example.com").bytes());
  EXPECT_EQ(receive(concat({wwwAnswer(6).bytes(), wwwAnswer(6).bytes(), wwwAnswer(6).bytes()})).size(), 2u);
}

TEST_F(DNSSnifferTest, QueryWaitsThirtySecondsForItsAnswer) {
  begin();
  send(DNSPacket::query(1, "www.example.com").bytes(), t0);
  send(DNSPacket::query(2, "www.example.com").bytes(), t0);
  EXPECT_EQ(receive(wwwAnswer(1).bytes(), t0 + 29.9).size(), 1u);
  EXPECT_TRUE(receive(wwwAnswer(2, "192.0.2.31").bytes(), t0 + 31).empty());
  EXPECT_EQ(sniffer.cache().hostname("192.0.2.31", appKey, t0 + 31), std::nullopt);
}

TEST_F(DNSSnifferTest, KeepsSixtyFourPendingQueries) {
  begin();
  for (std::uint16_t id = 0; id < 65; ++id) send(DNSPacket::query(id, "www.example.com").bytes());
  EXPECT_TRUE(receive(wwwAnswer(0).bytes()).empty());
  EXPECT_EQ(receive(wwwAnswer(1).bytes()).size(), 1u);
  EXPECT_EQ(receive(wwwAnswer(64).bytes()).size(), 1u);
}

TEST_F(DNSSnifferTest, IgnoresQueriesWithOtherThanOneQuestion) {
  begin();
  send(DNSPacket::query(3, "www.example.com").question("mail.example.com").bytes());
  EXPECT_TRUE(receive(wwwAnswer(3).bytes()).empty());
  EXPECT_TRUE(receive(DNSPacket::answer(3, "mail.example.com").bytes()).empty());
}

TEST_F(DNSSnifferTest, PairsOnlyAnswersOfTheFlowsOwnQueries) {
  const Uuid other = flowId(2);
  begin();
  sniffer.beginFlow(other, TransportProtocol::udp, DNSAttribution::global(), t0);
  send(DNSPacket::query(4, "www.example.com").bytes());
  EXPECT_TRUE(receive(wwwAnswer(4).bytes(), t0, &other).empty());
  EXPECT_EQ(named("93.184.216.34", std::nullopt), std::nullopt);
  EXPECT_EQ(receive(wwwAnswer(4).bytes()).size(), 1u);
}

TEST_F(DNSSnifferTest, CutsSeveralMessagesOutOfOneDatagram) {
  begin();
  send(concat({DNSPacket::query(1, "a.example").bytes(), DNSPacket::query(2, "b.example").bytes()}));
  const Bytes both = concat({DNSPacket::answer(1, "a.example").a("a.example", "192.0.2.1", 300).bytes(),
                             DNSPacket::answer(2, "b.example").a("b.example", "192.0.2.2", 300).bytes()});
  EXPECT_EQ(receive(both).size(), 2u);
  EXPECT_EQ(named("192.0.2.1"), "a.example");
  EXPECT_EQ(named("192.0.2.2"), "b.example");
}

TEST_F(DNSSnifferTest, TakesAtMostSixteenMessagesFromOneDatagram) {
  begin();
  for (std::uint16_t id = 0; id < 17; ++id) send(DNSPacket::query(id, "www.example.com").bytes());
  Bytes datagram;
  for (std::uint16_t id = 0; id < 17; ++id) datagram = concat({datagram, wwwAnswer(id).bytes()});
  EXPECT_EQ(receive(datagram).size(), 16u);
  EXPECT_EQ(receive(wwwAnswer(16).bytes()).size(), 1u);
}

TEST_F(DNSSnifferTest, ReassemblesTCPMessagesAcrossChunks) {
  begin(TransportProtocol::tcp);
  const Bytes queries = concat({DNSPacket::query(1, "a.example").framed(), DNSPacket::query(2, "b.example").framed(),
                                DNSPacket::query(3, "c.example").framed()});
  // Queries split inside a length prefix and inside a body.
  send(Bytes(queries.begin(), queries.begin() + 1));
  send(Bytes(queries.begin() + 1, queries.begin() + 20));
  send(Bytes(queries.begin() + 20, queries.end()));

  const Bytes first = DNSPacket::answer(1, "a.example").a("a.example", "192.0.2.1", 300).framed();
  const Bytes second = DNSPacket::answer(2, "b.example").a("b.example", "192.0.2.2", 300).framed();
  const Bytes third = DNSPacket::answer(3, "c.example").a("c.example", "192.0.2.3", 300).framed();
  EXPECT_TRUE(receive(Bytes(first.begin(), first.begin() + 10)).empty());
  const std::vector<DNSResponse> firstTwo =
      receive(concat({Bytes(first.begin() + 10, first.end()), second, Bytes(third.begin(), third.begin() + 1)}));
  ASSERT_EQ(firstTwo.size(), 2u);
  EXPECT_EQ(firstTwo[0].id, 1);
  EXPECT_EQ(firstTwo[1].id, 2);
  const std::vector<DNSResponse> last = receive(Bytes(third.begin() + 1, third.end()));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].id, 3);
  EXPECT_EQ(named("192.0.2.1"), "a.example");
  EXPECT_EQ(named("192.0.2.3"), "c.example");
}

TEST_F(DNSSnifferTest, StreamDirectionsAreFramedApart) {
  begin(TransportProtocol::tcp);
  const Bytes query = DNSPacket::query(1, "a.example").framed();
  const Bytes answer = DNSPacket::answer(1, "a.example").a("a.example", "192.0.2.1", 300).framed();
  send(Bytes(query.begin(), query.begin() + 5));
  // Half an answer arriving meanwhile must not be glued to the half query.
  EXPECT_TRUE(receive(Bytes(answer.begin(), answer.begin() + 5)).empty());
  send(Bytes(query.begin() + 5, query.end()));
  EXPECT_EQ(receive(Bytes(answer.begin() + 5, answer.end())).size(), 1u);
}

// Where the host tells each chunk's place, a stream is read only while its chunks follow on: a
// chunk given twice or after a gap would frame what follows otherwise than the program reads it.
TEST_F(DNSSnifferTest, AStreamChunkOutOfPlaceEndsTheReadingOfThatWay) {
  const Bytes query = DNSPacket::query(1, "a.example").framed();
  const Bytes answer = DNSPacket::answer(1, "a.example").a("a.example", "192.0.2.1", 300).framed();
  struct Case {
    const char* name;
    std::uint64_t secondOffset;  // the first half of the answer goes at 0
    bool named;
  };
  const Case cases[] = {{"in place", 6, true}, {"given twice", 0, false}, {"after a gap", 7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DNSSniffer fresh{64};
    fresh.beginFlow(flow, TransportProtocol::tcp, DNSAttribution::app(appKey), t0);
    fresh.observeOutbound(query, flow, TransportProtocol::tcp, std::nullopt, t0, 0);
    EXPECT_TRUE(fresh.observeInbound(Bytes(answer.begin(), answer.begin() + 6), flow, t0, 0).empty());
    EXPECT_EQ(fresh.observeInbound(Bytes(answer.begin() + 6, answer.end()), flow, t0, c.secondOffset).size(),
              c.named ? 1u : 0u);
    // Nothing after it is read either, even where it would continue the bytes taken.
    fresh.observeOutbound(DNSPacket::query(2, "b.example").framed(), flow, TransportProtocol::tcp, std::nullopt, t0,
                          query.size());
    const Bytes next = DNSPacket::answer(2, "b.example").a("b.example", "192.0.2.2", 300).framed();
    EXPECT_EQ(fresh.observeInbound(next, flow, t0, answer.size()).size(), c.named ? 1u : 0u);
    EXPECT_EQ(fresh.cache().hostname("192.0.2.1", appKey, t0 + 1).has_value(), c.named);
    EXPECT_EQ(fresh.cache().hostname("192.0.2.2", appKey, t0 + 1).has_value(), c.named);
  }
  // A query given out of place is not remembered, so its answer names nothing.
  DNSSniffer other{64};
  other.beginFlow(flow, TransportProtocol::tcp, DNSAttribution::app(appKey), t0);
  other.observeOutbound(query, flow, TransportProtocol::tcp, std::nullopt, t0, 3);
  EXPECT_TRUE(other.observeInbound(answer, flow, t0, 0).empty());
}

TEST_F(DNSSnifferTest, ForgetsAFlowSixtySecondsAfterItsStartOrItsLastBytes) {
  const Bytes junk{0x00};
  struct Case {
    const char* name;
    std::optional<bool> outboundAt50;  // bytes sent (true) or received (false) 50 s in
    bool receivedAt61;
    double probeAt;  // a query without attribution, answered 0.1 s later
    bool followed;
  } const cases[] = {
      {"just before a minute", std::nullopt, false, 59.9, true},
      {"a minute after the start", std::nullopt, false, 60, false},
      {"sent bytes keep it", true, false, 109.9, true},
      {"a minute after sent bytes", true, false, 110, false},
      {"received bytes keep it", false, false, 109.9, true},
      {"a minute after received bytes", false, false, 110, false},
      {"received bytes do not revive it", std::nullopt, true, 62, false},
  };
  for (const Case& c : cases) {
    DNSSniffer fresh(64);
    fresh.beginFlow(flow, TransportProtocol::udp, DNSAttribution::global(), t0);
    if (c.outboundAt50 == true) fresh.observeOutbound(junk, flow, TransportProtocol::udp, std::nullopt, t0 + 50);
    if (c.outboundAt50 == false) fresh.observeInbound(junk, flow, t0 + 50);
    if (c.receivedAt61) fresh.observeInbound(junk, flow, t0 + 61);
    fresh.observeOutbound(DNSPacket::query(1, "www.example.com").bytes(), flow, TransportProtocol::udp, std::nullopt,
                          t0 + c.probeAt);
    EXPECT_EQ(fresh.observeInbound(wwwAnswer(1).bytes(), flow, t0 + c.probeAt + 0.1).size(), c.followed ? 1u : 0u)
        << c.name;
  }
}

TEST_F(DNSSnifferTest, QueryWithAnAttributionStartsAForgottenFlowAgain) {
  begin(TransportProtocol::udp, DNSAttribution::none());
  sniffer.observeOutbound(DNSPacket::query(5, "www.example.com").bytes(), flow, TransportProtocol::udp,
                          DNSAttribution::global(), t0 + 100);
  EXPECT_EQ(receive(wwwAnswer(5).bytes(), t0 + 101).size(), 1u);
  EXPECT_EQ(sniffer.cache().hostname("93.184.216.34", "path:/bin/other", t0 + 102), "www.example.com");
}

TEST_F(DNSSnifferTest, OutboundWithAnAttributionKeepsAFollowedFlowAsItIs) {
  begin(TransportProtocol::udp, DNSAttribution::app(appKey));
  send(DNSPacket::query(1, "www.example.com").bytes());
  sniffer.observeOutbound(DNSPacket::query(2, "www.example.com").bytes(), flow, TransportProtocol::udp,
                          DNSAttribution::global(), t0);
  EXPECT_EQ(receive(concat({wwwAnswer(1).bytes(), wwwAnswer(2).bytes()})).size(), 2u);
  EXPECT_EQ(named("93.184.216.34", "path:/bin/other"), std::nullopt);
}

TEST_F(DNSSnifferTest, BeginningAgainOrEndingDropsPendingQueries) {
  begin();
  send(DNSPacket::query(1, "www.example.com").bytes());
  begin();
  EXPECT_TRUE(receive(wwwAnswer(1).bytes()).empty());
  send(DNSPacket::query(2, "www.example.com").bytes());
  sniffer.endFlow(flow);
  EXPECT_TRUE(receive(wwwAnswer(2).bytes()).empty());
  EXPECT_EQ(named("93.184.216.34"), std::nullopt);
}

TEST_F(DNSSnifferTest, NeverStartedFlowIsIgnored) {
  send(DNSPacket::query(1, "www.example.com").bytes());
  EXPECT_TRUE(receive(wwwAnswer(1).bytes()).empty());
}

TEST_F(DNSSnifferTest, FullTableEvictsTheFlowThatSawBytesLeastRecently) {
  for (std::uint32_t n = 0; n < 2048; ++n) {
    sniffer.beginFlow(flowId(n), TransportProtocol::udp, DNSAttribution::global(), t0);
    sniffer.observeOutbound(DNSPacket::query(1, "www.example.com").bytes(), flowId(n), TransportProtocol::udp,
                            std::nullopt, t0);
  }
  // Flow 0 sees bytes again, so flow 1 is now the one idle longest.
  sniffer.observeOutbound(DNSPacket::query(2, "www.example.com").bytes(), flowId(0), TransportProtocol::udp,
                          std::nullopt, t0 + 1);
  sniffer.beginFlow(flowId(5000), TransportProtocol::udp, DNSAttribution::global(), t0 + 2);

  EXPECT_EQ(sniffer.observeInbound(wwwAnswer(1).bytes(), flowId(0), t0 + 3).size(), 1u);
  EXPECT_TRUE(sniffer.observeInbound(wwwAnswer(1).bytes(), flowId(1), t0 + 3).empty());
  EXPECT_EQ(sniffer.observeInbound(wwwAnswer(1).bytes(), flowId(2), t0 + 3).size(), 1u);
}

TEST_F(DNSSnifferTest, FailedResponseIsPairedAndReturnedButNamesNothing) {
  begin(TransportProtocol::udp, DNSAttribution::global());
  send(DNSPacket::query(8, "www.example.com").bytes());
  const DNSPacket nxdomain = DNSPacket::answer(8, "www.example.com", 1, 3).a("www.example.com", "192.0.2.8", 300);
  const std::vector<DNSResponse> paired = receive(nxdomain.bytes());
  ASSERT_EQ(paired.size(), 1u);
  EXPECT_EQ(paired[0].responseCode, 3);
  EXPECT_EQ(named("192.0.2.8", std::nullopt), std::nullopt);
}

TEST_F(DNSSnifferTest, SkipsBytesThatAreNotDNS) {
  begin(TransportProtocol::tcp);
  send(Bytes{0x00, 0x03, 0xFF, 0xFF, 0xFF});
  send(DNSPacket::query(1, "a.example").framed());
  EXPECT_EQ(receive(concat({Bytes{0x00, 0x01, 0x00}, DNSPacket::answer(1, "a.example").framed()})).size(), 1u);

  DNSSniffer udp(64);
  udp.beginFlow(flow, TransportProtocol::udp, DNSAttribution::global(), t0);
  udp.observeOutbound(Bytes{0x01, 0x02}, flow, TransportProtocol::udp, std::nullopt, t0);
  udp.observeOutbound(Bytes{}, flow, TransportProtocol::udp, std::nullopt, t0);
  EXPECT_TRUE(udp.observeInbound(Bytes(40, 0xFF), flow, t0).empty());
}

}  // namespace
}  // namespace corvane
