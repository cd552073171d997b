// The application's LAN scan passes before the rules only as datagrams whose sending thread held
// the client group (as the kernel's record read it) and only to the scan's destinations: the
// discard port of the on-link prefixes' host addresses, and the gateway's port 53. Everything
// else, the same program's other flows included, is judged by the rules, here a deny for every
// program; the locks hold over the pass.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "FlowGateTestSupport.hpp"

namespace corvane {
namespace {

using namespace corvane::testing;

constexpr std::uint32_t clientGroup = 4242;

// 192.168.1.20/24 and 10.0.0.5/31, the gateway 192.168.1.1.
FlowGate::LANScanDestinations homeNetwork() { return {{{0xC0A80114, 24}, {0x0A000005, 31}}, "192.168.1.1"}; }

FlowEvent datagram(std::string address, std::uint16_t port, std::optional<std::uint32_t> group = clientGroup,
                   TransportProtocol transport = TransportProtocol::udp) {
  FlowEvent event = outbound(ownApplication, std::nullopt, std::move(address), port, transport);
  event.senderGroup = group;
  return event;
}

struct LANScanCase {
  std::string name;
  FlowEvent event;
  Verdict expected;
  FlowGate::LANScanDestinations destinations = homeNetwork();
};

TEST(FlowGateLANScanPass, OnlyTheScansProbesAndNameQueriesHoldingTheGroupPass) {
  FlowEvent inbound = datagram("192.168.1.77", 9);
  inbound.direction = FlowDirection::inbound;
  const std::vector<LANScanCase> cases{
      {"a probe to a neighbour", datagram("192.168.1.77", 9), Verdict::allow},
      {"a probe to the gateway", datagram("192.168.1.1", 9), Verdict::allow},
      {"the prefix's last host", datagram("192.168.1.254", 9), Verdict::allow},
      {"the other host of a /31", datagram("10.0.0.4", 9), Verdict::allow},
      {"a name query to the gateway", datagram("192.168.1.1", 53), Verdict::allow},
      {"a name query to the gateway written as a mapped address", datagram("::ffff:192.168.1.1", 53), Verdict::allow},
      {"the network address", datagram("192.168.1.0", 9), Verdict::deny},
      {"the broadcast address", datagram("192.168.1.255", 9), Verdict::deny},
      {"this computer's own address", datagram("192.168.1.20", 9), Verdict::deny},
      {"this computer's address on the /31", datagram("10.0.0.5", 9), Verdict::deny},
      {"off the prefix", datagram("192.168.2.7", 9), Verdict::deny},
      {"a public address", datagram("198.51.100.9", 9), Verdict::deny},
      {"an IPv6 neighbour", datagram("fe80::1", 9), Verdict::deny},
      {"a neighbour on another port", datagram("192.168.1.77", 10), Verdict::deny},
      {"a name query to a neighbour", datagram("192.168.1.77", 53), Verdict::deny},
      {"a name query with no gateway known", datagram("192.168.1.1", 53), Verdict::deny, {{{0xC0A80114, 24}}, {}}},
      {"a probe over TCP", datagram("192.168.1.77", 9, clientGroup, TransportProtocol::tcp), Verdict::deny},
      {"a probe sent without the group", datagram("192.168.1.77", 9, std::nullopt), Verdict::deny},
      {"a probe sent holding another group", datagram("192.168.1.77", 9, 1000), Verdict::deny},
      {"an inbound datagram", inbound, Verdict::deny},
      {"no on-link prefix", datagram("192.168.1.77", 9), Verdict::deny, {}},
  };
  const Rule denyEverything = rule(AppMatcher::any(), std::nullopt, Verdict::deny);
  for (const LANScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    GateHarness harness;
    FlowGate::Options options = harness.options();
    options.clientGroup = clientGroup;
    options.lanScanDestinations = [destinations = c.destinations] { return destinations; };
    FlowGate gate(harness.folder.path(), std::move(options));
    ASSERT_TRUE(gate.updateOrganizationRules({denyEverything}));
    EXPECT_EQ(gate.evaluate(c.event), c.expected);
  }
}

// A pass that hangs on the sending thread is never given to the kernel, the network lock and the
// kill switch refuse the probes as anything else, and the destinations are read only for a
// datagram that held the group.
TEST(FlowGateLANScanPass, TheLocksHoldOverThePassAndNothingOfItLastsInTheKernel) {
  GateHarness harness;
  FlowGate::Options options = harness.options();
  options.clientGroup = clientGroup;
  int reads = 0;
  options.lanScanDestinations = [&reads] {
    ++reads;
    return homeNetwork();
  };
  FlowGate gate(harness.folder.path(), std::move(options));
  EXPECT_EQ(gate.evaluate(datagram("192.168.1.77", 9, std::nullopt)), Verdict::ask);
  EXPECT_EQ(gate.evaluate(datagram("192.168.1.77", 9, 1000)), Verdict::ask);
  EXPECT_EQ(reads, 0);

  std::optional<Date> kernelUntil;
  EXPECT_EQ(gate.evaluate(datagram("192.168.1.77", 9), kernelUntil), Verdict::allow);
  EXPECT_FALSE(kernelUntil.has_value());
  EXPECT_EQ(reads, 1);

  for (const auto& lock :
       {std::function<void(FilterSettings&)>([](FilterSettings& s) { s.networkLock = true; }),
        std::function<void(FilterSettings&)>([](FilterSettings& s) { s.killSwitchActive = true; })}) {
    FilterSettings settings = gate.settings();
    lock(settings);
    ASSERT_TRUE(gate.updateSettings(settings));
    EXPECT_EQ(gate.evaluate(datagram("192.168.1.77", 9)), Verdict::deny);
    // Under the kill switch the system's resolvers (the gateway here) stay reachable for anyone.
    if (settings.networkLock) {
      EXPECT_EQ(gate.evaluate(datagram("192.168.1.1", 53)), Verdict::deny);
    }
    settings.networkLock = false;
    settings.killSwitchActive = false;
    ASSERT_TRUE(gate.updateSettings(settings));
  }
}

}  // namespace
}  // namespace corvane
