#include "corvane/app/dns/DNSCenter.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/linux/ResolvConfResolverSource.hpp"

namespace corvane {
namespace {

DNSActivity lookup(std::string name) {
  DNSActivity activity;
  activity.id = Uuid::random();
  activity.date = Date{760'000'000};
  activity.app.path = "/usr/lib/systemd/systemd-resolved";
  activity.resolver = "192.0.2.53";
  activity.name = std::move(name);
  activity.type = 1;
  return activity;
}

FlowEvent flowTo(std::string address, std::uint16_t port, FlowDirection direction = FlowDirection::outbound) {
  FlowEvent flow;
  flow.id = Uuid::random();
  flow.date = Date{760'000'010};
  flow.pid = 4242;
  flow.app.signingIdentifier = "org.example.browser";
  flow.app.path = "/usr/bin/browser";
  flow.remote.address = std::move(address);
  flow.remote.port = port;
  flow.transport = TransportProtocol::udp;
  flow.direction = direction;
  return flow;
}

class DNSCenterTest : public ::testing::Test {
 protected:
  DNSCenterTest() { center.setActive(true); }

  std::shared_ptr<FixedSystemResolverSource> source =
      std::make_shared<FixedSystemResolverSource>(std::vector<std::string>{"192.0.2.53", "2001:db8::53"});
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760'000'000});
  DNSCenter center{std::make_shared<SystemResolvers>(source), clock};
};

TEST_F(DNSCenterTest, LookupsAreLoggedNewestFirstOnlyWhileActiveAndNotPaused) {
  center.recordActivity(lookup("one.example"));
  center.setPaused(true);
  center.recordActivity(lookup("paused.example"));
  center.setPaused(false);
  center.recordActivity(lookup("two.example"));
  ASSERT_EQ(center.queryLog().size(), 2u);
  EXPECT_EQ(std::get<DNSActivity>(center.queryLog()[0]).name, "two.example");
  EXPECT_EQ(std::get<DNSActivity>(center.queryLog()[1]).name, "one.example");

  DNSCenter inactive{std::make_shared<SystemResolvers>(source), clock};
  inactive.recordActivity(lookup("off.example"));
  inactive.observeFlow(flowTo("203.0.113.9", 53));
  EXPECT_TRUE(inactive.queryLog().empty());
}

TEST_F(DNSCenterTest, TheLogKeepsItsNewestThousand) {
  for (std::size_t i = 0; i < DNSCenter::queryLogCapacity + 5; ++i) center.recordActivity(lookup(std::to_string(i)));
  ASSERT_EQ(center.queryLog().size(), DNSCenter::queryLogCapacity);
  EXPECT_EQ(std::get<DNSActivity>(center.queryLog().front()).name, std::to_string(DNSCenter::queryLogCapacity + 4));
  EXPECT_EQ(std::get<DNSActivity>(center.queryLog().back()).name, "5");
}

TEST_F(DNSCenterTest, SwitchingOffEmptiesTheLog) {
  int logSignals = 0;
  QObject::connect(&center, &DNSCenter::queryLogChanged, [&] { ++logSignals; });
  center.recordActivity(lookup("a.example"));
  center.setActive(false);
  EXPECT_TRUE(center.queryLog().empty());
  EXPECT_EQ(logSignals, 2);
}

TEST_F(DNSCenterTest, OutboundDNSPastTheSystemResolversIsABypass) {
  struct Case {
    std::string name;
    FlowEvent flow;
    bool bypass;
  };
  FlowEvent inbound = flowTo("203.0.113.9", 53, FlowDirection::inbound);
  FlowEvent responder = flowTo("203.0.113.9", 53);
  responder.app = AppIdentity{std::nullopt, std::nullopt, systemDNSResponderPath().string(), std::nullopt};
  const std::vector<Case> cases{
      {"plain DNS to another server", flowTo("203.0.113.9", 53), true},
      {"DNS over TLS to another server", flowTo("203.0.113.9", 853), true},
      {"IPv6 server outside the list", flowTo("2001:db8::99", 53), true},
      {"a system resolver", flowTo("192.0.2.53", 53), false},
      {"a system resolver written as mapped IPv6", flowTo("::ffff:192.0.2.53", 853), false},
      {"an IPv6 system resolver written long", flowTo("2001:0db8:0000::0053", 53), false},
      {"not a DNS port", flowTo("203.0.113.9", 443), false},
      {"inbound", inbound, false},
      {"the system's DNS responder itself", responder, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    center.clearQueryLog();
    center.observeFlow(c.flow);
    ASSERT_EQ(center.queryLog().size(), c.bypass ? 1u : 0u);
    if (!c.bypass) continue;
    const auto& bypass = std::get<DNSCenter::Bypass>(center.queryLog()[0]);
    EXPECT_EQ(bypass.flowId, c.flow.id);
    EXPECT_EQ(bypass.date, c.flow.date);
    EXPECT_EQ(bypass.app, c.flow.app);
    EXPECT_EQ(bypass.pid, 4242);
    EXPECT_EQ(bypass.resolver, c.flow.remote);
    EXPECT_EQ(bypass.transport, TransportProtocol::udp);
  }
}

TEST_F(DNSCenterTest, APausedLogTakesNoBypassEither) {
  center.setPaused(true);
  center.observeFlow(flowTo("203.0.113.9", 53));
  EXPECT_TRUE(center.queryLog().empty());
}

TEST_F(DNSCenterTest, TheResolverListIsReadAgainOnceItIsStale) {
  center.observeFlow(flowTo("192.0.2.53", 53));
  EXPECT_TRUE(center.queryLog().empty());
  source->setTexts({"198.51.100.1"});
  clock->advance(std::chrono::seconds(3));
  center.observeFlow(flowTo("192.0.2.53", 53));
  EXPECT_EQ(center.queryLog().size(), 1u) << "the old resolver is no longer the system's";
}

TEST_F(DNSCenterTest, FlagsSignalOnlyRealChanges) {
  int active = 0;
  int paused = 0;
  QObject::connect(&center, &DNSCenter::activeChanged, [&] { ++active; });
  QObject::connect(&center, &DNSCenter::pausedChanged, [&] { ++paused; });
  center.setActive(true);
  center.setPaused(true);
  center.setPaused(true);
  center.setActive(false);
  EXPECT_EQ(active, 1);
  EXPECT_EQ(paused, 1);
}

}  // namespace
}  // namespace corvane
