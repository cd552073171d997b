// DNS over TCP read from the packets the kernel copies, through the netfilter host and the
// content filter provider: a program's lookups name addresses only as its program reads the
// stream. The packets are forged here as a program that sends its query in the SYN (Fast Open)
// and makes segments come again (a small receive buffer) would have them come; the rules let the
// program reach allowed.example alone.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "DNSTestPackets.hpp"
#include "FakeNetfilterKernel.hpp"
#include "FlowGateTestSupport.hpp"
#include "corvane/filter/FilterDataProvider.hpp"
#include "corvane/platform/netfilter/NetfilterFilterHost.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/platform/sim/SimulatedCodeIdentitySource.hpp"

namespace corvane {
namespace {

using test::Bytes;
using test::concat;
using test::DNSPacket;
using testing::FakeNetfilterKernel;

const CodeIdentity browserCode{"/usr/lib/firefox/firefox", std::string(64, 'b'), "org.mozilla.firefox", "BROWSER123",
                               false};
constexpr std::int32_t browserPID = 100;
constexpr std::uint32_t owner = 1000;
constexpr const char* resolverAddress = "192.168.1.1";
constexpr const char* attackerAddress = "203.0.113.66";
constexpr const char* allowedAddress = "192.0.2.80";

AppIdentity browser() {
  return AppIdentity{browserCode.signingIdentifier, browserCode.teamIdentifier, browserCode.path, browserCode.cdhash};
}

class NoClients final : public EventClients {
 public:
  std::size_t registeredClientCount() override { return 0; }
  void broadcast(const FilterEvent&) override {}
};

// Every socket of the test's local ports is the browser's.
class BrowserSockets final : public SocketOwnerSource {
 public:
  std::uint64_t ticket() override { return 1; }
  std::optional<pid_t> ownerPID(const QueuedPacket&, std::uint64_t) override { return browserPID; }
};

ConnectionTuple tcpTo(const char* address, std::uint16_t port, std::uint16_t localPort) {
  ConnectionTuple connection;
  connection.family = AF_INET;
  connection.protocol = IPPROTO_TCP;
  ::inet_pton(AF_INET, "10.0.0.2", connection.source.data());
  ::inet_pton(AF_INET, address, connection.destination.data());
  connection.sourcePort = localPort;
  connection.destinationPort = port;
  return connection;
}

// A segment the resolver sent, at `offset` bytes into its answers.
struct Segment {
  std::size_t offset;
  Bytes bytes;
};

class NetfilterDNSStreamTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t clientStart = 5000;  // the SYN's sequence number
  static constexpr std::uint32_t serverStart = 9000;  // the SYN-ACK's

  NetfilterDNSStreamTest() {
    code->setFile(browserCode);
    code->start(browserPID, browserCode.path, 1, 1, owner);
    EXPECT_TRUE(gate->replaceRules({testing::rule(testing::matcherFor(browser()), std::nullopt, Verdict::allow, 53),
                                    testing::rule(browser(), HostMatcher::exact("allowed.example"), Verdict::allow)}));
    FilterSettings settings = gate->settings();
    settings.defaultVerdict = Verdict::deny;
    settings.measureTraffic = false;
    EXPECT_TRUE(gate->updateSettings(settings));
    NetfilterFilterHost::Settings hostSettings;
    hostSettings.clock = harness.clock;
    hostSettings.scheduler = std::make_shared<ManualScheduler>(harness.clock);
    host = std::make_shared<NetfilterFilterHost>(kernel, code, std::make_shared<BrowserSockets>(), hostSettings);
    provider = FilterDataProvider::create(
        FilterDataProvider::Environment{*gate,
                                        builder,
                                        sink,
                                        sniffer,
                                        [](Date) { return std::set<std::string>{resolverAddress}; },
                                        [](const AppIdentity&, std::int64_t, std::int64_t) {},
                                        harness.clock,
                                        DNSResponderIdentity{},
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        {}});
    EXPECT_TRUE(provider->start(host).has_value());
  }
  ~NetfilterDNSStreamTest() override { host->stop(); }

  // The program's connection's first packet, held until judged; the verdict the kernel was given.
  FakeNetfilterKernel::Verdict open(const ConnectionTuple& connection, Bytes synBytes = {}) {
    QueuedPacket packet;
    packet.packetId = ++packets;
    packet.connection = connection;
    packet.uid = owner;
    packet.payload = std::move(synBytes);
    packet.tcp = TCPSegmentHeader{clientStart, true, false, false};
    kernel->queue(std::move(packet));
    host->waitUntilIdle();
    const std::vector<FakeNetfilterKernel::Verdict> given = kernel->verdictsOf(packets);
    return given.empty() ? FakeNetfilterKernel::Verdict{} : given.back();
  }
  void copy(const ConnectionTuple& connection, bool reply, TCPSegmentHeader header, Bytes bytes = {}) {
    kernel->copyDNS(DNSPacketCopy{connection, reply, std::move(bytes), header});
  }
  // The resolver's SYN-ACK and then its segments, in the order given.
  void answerWith(const ConnectionTuple& connection, const std::vector<Segment>& segments) {
    copy(connection, true, {serverStart, true, false, false});
    for (const Segment& segment : segments) {
      copy(connection, true, {serverStart + 1 + static_cast<std::uint32_t>(segment.offset), false, false, false},
           segment.bytes);
    }
  }
  std::optional<std::string> named(const std::string& address) {
    return sniffer.cache().hostname(address, namesKey(browser(), owner), harness.clock->now());
  }
  bool accepted(const FakeNetfilterKernel::Verdict& verdict) const { return verdict.verdict == PacketVerdict::accept; }

  testing::GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  std::shared_ptr<SimulatedCodeIdentitySource> code = std::make_shared<SimulatedCodeIdentitySource>();
  AppIdentityResolver resolver{code, harness.clock};
  FlowEventBuilder builder{resolver, nullptr, 4000};
  EventSink sink{std::make_shared<NoClients>(), std::make_shared<ManualScheduler>(harness.clock)};
  DNSSniffer sniffer;
  std::shared_ptr<FakeNetfilterKernel> kernel = std::make_shared<FakeNetfilterKernel>();
  std::shared_ptr<NetfilterFilterHost> host;
  FilterDataProviderPtr provider;
  std::uint32_t packets = 0;
};

// The program asks for a TXT record of its own domain, whose text is a whole framed answer naming
// allowed.example as the attacker's address, and for allowed.example itself, both in its SYN. Read
// in arrival order, a first segment that comes twice shifts the framing so that the text is read as
// an answer of its own; read by sequence, the text stays text, whichever bytes the second copy holds.
TEST_F(NetfilterDNSStreamTest, AnAnswersTextIsNeverReadAsANameWhateverSegmentsComeAgain) {
  const Bytes forged = DNSPacket::answer(9, "allowed.example").a("allowed.example", attackerAddress, 300).framed();
  const Bytes txtAnswer = DNSPacket::answer(7, "t.attacker.example", 16)
                              .txt("t.attacker.example", std::string(forged.begin(), forged.end()), 300)
                              .framed();
  // The text ends the answer: a first segment of its length, read twice, puts the frame's start on it.
  const std::size_t first = forged.size();
  const Bytes head(txtAnswer.begin(), txtAnswer.begin() + static_cast<std::ptrdiff_t>(first));
  const Bytes rest(txtAnswer.begin() + static_cast<std::ptrdiff_t>(first), txtAnswer.end());
  Bytes otherHead = head;
  otherHead[3] ^= 0x5a;

  struct Case {
    const char* name;
    std::vector<Segment> segments;  // the genuine answer for allowed.example follows them
    // The stream is read on after them: the genuine answer names its address.
    bool readOn;
    std::string genuineAddress;
  };
  const std::vector<Case> cases{
      {"the first segment twice", {{0, head}, {0, head}, {first, rest}}, true, "192.0.2.81"},
      {"the first segment again with other bytes", {{0, head}, {0, otherHead}, {first, rest}}, false, "192.0.2.82"},
      {"the rest overlapping the first with other bytes",
       {{0, head}, {first - 2, concat({Bytes{0xde, 0xad}, rest})}},
       false,
       "192.0.2.83"},
  };
  std::uint16_t localPort = 50000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ConnectionTuple lookup = tcpTo(resolverAddress, 53, localPort++);
    const Bytes queries = concat(
        {DNSPacket::query(7, "t.attacker.example", 16).framed(), DNSPacket::query(9, "allowed.example").framed()});
    ASSERT_TRUE(accepted(open(lookup, queries)));
    std::vector<Segment> segments = c.segments;
    segments.push_back(
        {txtAnswer.size(),
         DNSPacket::answer(9, "allowed.example").a("allowed.example", c.genuineAddress.c_str(), 300).framed()});
    answerWith(lookup, segments);

    EXPECT_EQ(named(attackerAddress), std::nullopt);
    EXPECT_FALSE(accepted(open(tcpTo(attackerAddress, 443, localPort++)))) << "the attacker's host passed";
    EXPECT_EQ(named(c.genuineAddress), c.readOn ? std::optional<std::string>("allowed.example") : std::nullopt);
    // Named by the genuine answer, allowed.example's own address is reachable under its rule.
    EXPECT_EQ(accepted(open(tcpTo(c.genuineAddress.c_str(), 443, localPort++))), c.readOn);
  }
}

// A program that opens its TCP connection first and then asks (no Fast Open): the query reaches
// the filter only as a copy of the open stream's segment, and its answer names the address.
TEST_F(NetfilterDNSStreamTest, ALookupSentAfterTheHandshakeNamesTheHost) {
  const ConnectionTuple lookup = tcpTo(resolverAddress, 53, 50100);
  ASSERT_TRUE(accepted(open(lookup)));
  copy(lookup, true, {serverStart, true, false, false});
  const Bytes query = DNSPacket::query(0x4a17, "allowed.example").framed();
  // Split as a stack may send it; the answer in two segments too.
  copy(lookup, false, {clientStart + 1, false, false, false}, Bytes(query.begin(), query.begin() + 2));
  copy(lookup, false, {clientStart + 3, false, false, false}, Bytes(query.begin() + 2, query.end()));
  const Bytes answer = DNSPacket::answer(0x4a17, "allowed.example").a("allowed.example", allowedAddress, 300).framed();
  copy(lookup, true, {serverStart + 1, false, false, false}, Bytes(answer.begin(), answer.begin() + 9));
  copy(lookup, true, {serverStart + 10, false, false, false}, Bytes(answer.begin() + 9, answer.end()));
  EXPECT_EQ(named(allowedAddress), "allowed.example");
  EXPECT_TRUE(accepted(open(tcpTo(allowedAddress, 443, 50101))));
}

}  // namespace
}  // namespace corvane
