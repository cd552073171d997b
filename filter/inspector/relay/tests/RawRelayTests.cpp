// The raw relay over the played flow and connection, on manual time: the sessions it records on
// each road (relayed, unreachable, timed out, sealed, stopped, flow not opened), its registry
// entry, the half-close carried across, and its one ending.

#include "corvane/filter/inspector/relay/RawRelay.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/platform/sim/SimulatedAppProxyTCPFlow.hpp"
#include "corvane/platform/sim/SimulatedNetworkConnection.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

class FakeServices final : public RawRelayServices {
 public:
  explicit FakeServices(std::shared_ptr<SimulatedNetworkConnection> upstream) : upstream(std::move(upstream)) {}

  void record(const InspectorSession& session) override { sessions.push_back(session); }
  void registerUpstream(ProxiedFlowRegistry::Entry entry) override {
    registered.push_back(entry);
    registry.registerEntry(std::move(entry));
  }
  void unregister(const Uuid& id) override { registry.unregister(id); }
  NetworkConnectionPtr connection(const asio::any_io_executor&, const std::string& host, std::uint16_t port) override {
    hosts.push_back(host + ":" + std::to_string(port));
    return upstream;
  }

  std::shared_ptr<SimulatedNetworkConnection> upstream;
  std::vector<InspectorSession> sessions;
  std::vector<ProxiedFlowRegistry::Entry> registered;
  ProxiedFlowRegistry registry;
  std::vector<std::string> hosts;
};

// One relay with its played flow, connection and services, on manual time.
struct RelayRig {
  RelayRig() {
    event.pid = 321;
    event.app.path = "/usr/bin/redis-cli";
    event.remote = RemoteEndpoint{"192.0.2.44", 6379, "cache.example"};
  }

  void makeRelay() {
    relay = RawRelay::make(
        flow, event, [this](const Uuid& id) { finishedIDs.push_back(id); }, io.get_executor(), scheduler, clock,
        services);
  }

  void settle() {
    io.restart();
    io.poll();
  }

  asio::io_context io;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{780000000.0});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<SimulatedAppProxyTCPFlow> flow = std::make_shared<SimulatedAppProxyTCPFlow>(io.get_executor());
  std::shared_ptr<SimulatedNetworkConnection> upstream =
      std::make_shared<SimulatedNetworkConnection>(io.get_executor());
  std::shared_ptr<FakeServices> services = std::make_shared<FakeServices>(upstream);
  FlowEvent event;
  RawRelayPtr relay;
  std::vector<Uuid> finishedIDs;
};

class RawRelayTest : public ::testing::Test, public RelayRig {};

TEST_F(RawRelayTest, RelaysBothWaysCarriesTheProgramsHalfCloseAndCompletesWhenTheServerEnds) {
  makeRelay();
  relay->start();
  settle();
  EXPECT_EQ(services->hosts, std::vector<std::string>{"192.0.2.44:6379"});
  ASSERT_EQ(services->registered.size(), 1u);
  EXPECT_EQ(services->registered[0].id, relay->id());
  EXPECT_EQ(services->registered[0].pid, 321);
  EXPECT_EQ(services->registered[0].hostname, "cache.example");
  EXPECT_TRUE(services->registry.entries.empty()) << "still registered after the connection was ready";
  ASSERT_EQ(services->sessions.size(), 1u);
  EXPECT_EQ(services->sessions[0].phase, SessionPhase::open);
  EXPECT_TRUE(services->sessions[0].timing.connected.has_value());

  flow->completeRead(text("*1\r\n$4\r\nPING\r\n"));
  settle();
  flow->completeRead(std::nullopt);
  settle();
  ASSERT_EQ(upstream->sends().size(), 2u);
  EXPECT_EQ(upstream->sends()[0].content, text("*1\r\n$4\r\nPING\r\n"));
  EXPECT_EQ(upstream->sends()[1].context, SendContext::finalMessage);
  EXPECT_TRUE(finishedIDs.empty()) << "ended while the server still answers";

  upstream->completeReceive(text("+PONG\r\n"), true);
  settle();
  EXPECT_EQ(flow->written(), text("+PONG\r\n"));
  ASSERT_EQ(finishedIDs, std::vector<Uuid>{relay->id()});
  const InspectorSession& last = services->sessions.back();
  EXPECT_EQ(last.phase, SessionPhase::complete);
  EXPECT_EQ(last.proto, SessionProtocol::tcp);
  EXPECT_EQ(last.bytesSent, 14);
  EXPECT_EQ(last.bytesReceived, 7);
  ASSERT_TRUE(last.raw);
  EXPECT_EQ(last.raw->detected, RawProtocol::redis);
  EXPECT_EQ(last.frameCount, 2);
  EXPECT_TRUE(upstream->cancelled());
  EXPECT_EQ(flow->readCloses(), 1);

  // A flush armed by the last chunks finds the session closed.
  const std::size_t recorded = services->sessions.size();
  scheduler->advance(1s);
  EXPECT_EQ(services->sessions.size(), recorded);
}

TEST_F(RawRelayTest, FailedStartsRecordOneFailedSession) {
  struct Case {
    const char* name;
    std::function<void(RelayRig&)> arrange;
    std::chrono::seconds wait;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"unreachable",
       [](RelayRig& t) {
         t.upstream->failWith({"Connection refused", 111});
       },
       0s, "upstream unreachable: Connection refused"},
      {"no answer to the handshake", [](RelayRig& t) { t.upstream->neverReady(); }, 20s, "upstream timed out"},
      {"no address",
       [](RelayRig& t) {
         t.event.remote.address.clear();
         t.event.remote.hostname.reset();
       },
       0s, "upstream unreachable: no address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RelayRig t;
    c.arrange(t);
    t.makeRelay();
    t.relay->start();
    t.settle();
    if (c.wait > 0s) {
      t.scheduler->advance(c.wait - 1s);
      t.settle();
      EXPECT_TRUE(t.finishedIDs.empty()) << "ended before its time";
      t.scheduler->advance(1s);
      t.settle();
    }
    ASSERT_EQ(t.services->sessions.size(), 1u) << "an open session was recorded before the failure";
    EXPECT_EQ(t.services->sessions[0].phase, SessionPhase::failed);
    EXPECT_EQ(t.services->sessions[0].failure, c.failure);
    EXPECT_EQ(t.finishedIDs.size(), 1u);
    EXPECT_TRUE(t.services->registry.entries.empty());
  }
}

TEST_F(RawRelayTest, AFlowThatCannotBeOpenedRecordsNothing) {
  flow->failOpenWith({"flow closed", 9});
  makeRelay();
  relay->start();
  settle();
  EXPECT_TRUE(services->sessions.empty());
  EXPECT_TRUE(services->hosts.empty());
  EXPECT_EQ(finishedIDs.size(), 1u);
}

TEST_F(RawRelayTest, ATLSProgramIsRecordedSealedWithItsBytesCounted) {
  makeRelay();
  relay->start();
  settle();
  flow->completeRead(Bytes{22, 3, 1, 0, 100, 1, 0, 0, 96, 3, 3});
  settle();
  upstream->completeReceive(Bytes(40, 22), false);
  settle();
  relay->cancel();
  const InspectorSession& last = services->sessions.back();
  EXPECT_EQ(last.disposition, SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::rawTLS)));
  EXPECT_EQ(last.frameCount, 0);
  EXPECT_EQ(last.bytesSent, 11);
  EXPECT_EQ(last.bytesReceived, 40);
}

TEST_F(RawRelayTest, StoppingALiveRelayCompletesItOnce) {
  makeRelay();
  relay->start();
  settle();
  flow->completeRead(text("hello"));
  settle();
  relay->cancel();
  relay->cancel();
  settle();
  EXPECT_EQ(finishedIDs.size(), 1u);
  EXPECT_EQ(services->sessions.back().phase, SessionPhase::complete);
  EXPECT_EQ(services->sessions.back().bytesSent, 5);
  // A pipe completion after the end changes nothing.
  const std::size_t recorded = services->sessions.size();
  upstream->completeReceive(text("late"), false);
  settle();
  scheduler->advance(1s);
  EXPECT_EQ(services->sessions.size(), recorded);
  EXPECT_TRUE(flow->written().empty());
}

TEST_F(RawRelayTest, APipeErrorEndsTheRelayAsComplete) {
  makeRelay();
  relay->start();
  settle();
  upstream->completeReceive(std::nullopt, false, NetworkError{"Connection reset by peer", 104});
  settle();
  EXPECT_EQ(finishedIDs.size(), 1u);
  EXPECT_EQ(services->sessions.back().phase, SessionPhase::complete);
  EXPECT_FALSE(services->sessions.back().failure);
}

}  // namespace
}  // namespace corvane
