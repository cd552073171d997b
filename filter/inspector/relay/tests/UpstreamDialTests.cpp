// The relays' one way to the real server: the registry entry lives from before the connection
// until the first report, the report comes once whatever happens after it, a failure before TLS
// moves on to the next address while one is left, and a cancelled dial reports nothing.

#include "corvane/filter/inspector/relay/UpstreamDial.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/platform/sim/SimulatedNetworkConnection.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class RecordingUpstreams final : public RelayUpstreams {
 public:
  void registerUpstream(ProxiedFlowRegistry::Entry entry) override { live.push_back(std::move(entry)); }
  void unregister(const Uuid& id) override {
    std::erase_if(live, [&](const ProxiedFlowRegistry::Entry& entry) { return entry.id == id; });
    ++unregistered;
  }

  std::vector<ProxiedFlowRegistry::Entry> live;
  int unregistered = 0;
};

struct DialRig {
  asio::io_context io;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{780000000.0});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<RecordingUpstreams> upstreams = std::make_shared<RecordingUpstreams>();
  std::shared_ptr<UpstreamDial> dial = std::make_shared<UpstreamDial>(io.get_executor(), scheduler, clock, upstreams);
  // One connection per address, made as the dial asks for it.
  std::map<std::string, std::shared_ptr<SimulatedNetworkConnection>> connections;
  std::vector<std::string> asked;
  std::vector<UpstreamDial::Outcome> outcomes;
  const Uuid entryID = Uuid::random();

  std::shared_ptr<SimulatedNetworkConnection> at(const std::string& address) {
    auto& connection = connections[address];
    if (!connection) connection = std::make_shared<SimulatedNetworkConnection>(io.get_executor());
    return connection;
  }
  bool start(std::vector<std::string> addresses) {
    UpstreamDial::Target target;
    target.addresses = std::move(addresses);
    target.connect = [this](const std::string& address) -> NetworkConnectionPtr {
      asked.push_back(address);
      if (address == "none") return nullptr;
      return at(address);
    };
    target.entryID = entryID;
    for (const std::string& address : target.addresses) {
      target.entries.push_back({Uuid{}, AppIdentity{}, 7, address, std::nullopt, 443, Date{}});
    }
    target.timeout = 20s;
    return dial->start(std::move(target), [this](UpstreamDial::Outcome outcome) { outcomes.push_back(outcome); });
  }
  void settle() {
    io.restart();
    io.poll();
  }
};

TEST(UpstreamDial, TheEntriesLiveUntilTheReadyReportUnderOneIdStampedNow) {
  DialRig rig;
  ASSERT_TRUE(rig.start({"192.0.2.1", "192.0.2.2"}));
  ASSERT_EQ(rig.upstreams->live.size(), 2u) << "every address is announced before the connection starts";
  for (const auto& entry : rig.upstreams->live) {
    EXPECT_EQ(entry.id, rig.entryID);
    EXPECT_EQ(entry.registered, rig.clock->now());
  }
  EXPECT_TRUE(rig.at("192.0.2.1")->started());
  rig.settle();
  ASSERT_EQ(rig.outcomes.size(), 1u);
  EXPECT_EQ(rig.outcomes[0].ready, rig.at("192.0.2.1"));
  EXPECT_TRUE(rig.dial->ready());
  EXPECT_TRUE(rig.upstreams->live.empty());
  EXPECT_EQ(rig.asked, std::vector<std::string>{"192.0.2.1"});

  // The time-out after the report says nothing; the ready connection is the relay's to use.
  rig.scheduler->advance(30s);
  rig.settle();
  EXPECT_EQ(rig.outcomes.size(), 1u);
  EXPECT_FALSE(rig.at("192.0.2.1")->cancelled());
}

TEST(UpstreamDial, EachWayOfFailingIsReportedOnceWithItsKind) {
  struct Case {
    const char* name;
    std::vector<std::string> addresses;
    std::function<void(DialRig&)> arrange;
    std::chrono::seconds wait;
    UpstreamFailure failure;
    std::vector<std::string> asked;
  };
  const std::vector<Case> cases{
      {"refused",
       {"192.0.2.1"},
       [](DialRig& r) {
         r.at("192.0.2.1")->failWith({"Connection refused", 111, {}});
       },
       0s,
       UpstreamFailure::unreachable("Connection refused"),
       {"192.0.2.1"}},
      {"refused without words",
       {"192.0.2.1"},
       [](DialRig& r) { r.at("192.0.2.1")->failWith({}); },
       0s,
       UpstreamFailure::unreachable(""),
       {"192.0.2.1"}},
      {"every address refused",
       {"192.0.2.1", "192.0.2.2"},
       [](DialRig& r) {
         r.at("192.0.2.1")->failWith({"first", 111, {}});
         r.at("192.0.2.2")->failWith({"second", 111, {}});
       },
       0s,
       UpstreamFailure::unreachable("second"),
       {"192.0.2.1", "192.0.2.2"}},
      {"TLS refused: no next address",
       {"192.0.2.1", "192.0.2.2"},
       [](DialRig& r) {
         r.at("192.0.2.1")->failWith({"bad certificate", 0, -9813});
       },
       0s,
       UpstreamFailure::ofTLSStatus(-9813),
       {"192.0.2.1"}},
      {"no next connection",
       {"192.0.2.1", "none"},
       [](DialRig& r) {
         r.at("192.0.2.1")->failWith({"first", 1, {}});
       },
       0s,
       UpstreamFailure::unreachable("first"),
       {"192.0.2.1", "none"}},
      {"no answer",
       {"192.0.2.1"},
       [](DialRig& r) { r.at("192.0.2.1")->neverReady(); },
       20s,
       UpstreamFailure::timedOut(),
       {"192.0.2.1"}},
  };
  for (const Case& c : cases) {
    DialRig rig;
    c.arrange(rig);
    ASSERT_TRUE(rig.start(c.addresses)) << c.name;
    rig.settle();
    rig.settle();
    rig.scheduler->advance(c.wait);
    rig.settle();
    ASSERT_EQ(rig.outcomes.size(), 1u) << c.name;
    EXPECT_EQ(rig.outcomes[0].ready, nullptr) << c.name;
    EXPECT_EQ(rig.outcomes[0].failure, c.failure) << c.name;
    EXPECT_EQ(rig.asked, c.asked) << c.name;
    EXPECT_TRUE(rig.upstreams->live.empty()) << c.name;
    // Nothing reports again: not a time-out after a failure, not a failure after the time-out.
    rig.scheduler->advance(30s);
    rig.settle();
    EXPECT_EQ(rig.outcomes.size(), 1u) << c.name;
  }
}

TEST(UpstreamDial, TheNextAddressReplacesTheFailedConnection) {
  DialRig rig;
  rig.at("192.0.2.1")->failWith({"Network is unreachable", 101, {}});
  ASSERT_TRUE(rig.start({"192.0.2.1", "2001:db8::1"}));
  rig.settle();
  rig.settle();
  ASSERT_EQ(rig.outcomes.size(), 1u);
  EXPECT_EQ(rig.outcomes[0].ready, rig.at("2001:db8::1"));
  EXPECT_TRUE(rig.at("192.0.2.1")->cancelled()) << "the failed connection is let go";
  EXPECT_EQ(rig.dial->connection(), rig.at("2001:db8::1"));
}

TEST(UpstreamDial, NoFirstConnectionRegistersNothingAndACancelledDialReportsNothing) {
  DialRig none;
  EXPECT_FALSE(none.start({"none"}));
  EXPECT_TRUE(none.upstreams->live.empty());
  EXPECT_EQ(none.upstreams->unregistered, 1) << "what was announced for it is taken back";

  DialRig rig;
  ASSERT_TRUE(rig.start({"192.0.2.1"}));
  rig.dial->cancel();
  EXPECT_TRUE(rig.upstreams->live.empty());
  EXPECT_TRUE(rig.at("192.0.2.1")->cancelled());
  rig.settle();
  rig.scheduler->advance(30s);
  rig.settle();
  EXPECT_TRUE(rig.outcomes.empty());
}

}  // namespace
}  // namespace corvane
