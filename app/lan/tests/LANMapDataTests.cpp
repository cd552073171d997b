#include "corvane/app/lan/LANMapData.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "corvane/app/lan/OUIDatabase.hpp"

namespace corvane {
namespace {

using Flow = LANMapNode::Flow;

const OUIDatabase& makers() {
  static const OUIDatabase table(
      "Registry,Assignment,Organization Name,Organization Address\n"
      "MA-L,A483E7,Sonos Inc,\n");
  return table;
}

LANDevice device(std::string mac, std::string ip, bool gateway = false) {
  LANDevice made{std::move(mac), std::move(ip)};
  made.isGateway = gateway;
  made.lastSeen = Date{1000};
  return made;
}

FlowEvent event(std::string address, std::uint16_t port, Verdict verdict = Verdict::allow,
                std::string path = "/usr/bin/firefox-esr", TransportProtocol transport = TransportProtocol::tcp,
                double date = 0) {
  FlowEvent made;
  made.id = Uuid::random();
  made.date = Date{date};
  made.app.path = std::move(path);
  made.remote = {std::move(address), port, std::nullopt};
  made.transport = transport;
  made.verdict = verdict;
  return made;
}

LANMapData build(const std::vector<LANDevice>& devices, const std::vector<FlowEvent>& flows, std::size_t limit = 12) {
  return LANMapData::build(devices, flows, limit, makers());
}

std::vector<std::string> ids(const LANMapData& data) {
  std::vector<std::string> out;
  for (const LANMapNode& node : data.nodes) out.push_back(node.id);
  return out;
}

TEST(LANMapData, NothingLocalMakesNoNodes) {
  const LANMapData data = build({}, {event("93.184.216.34", 443), event("2a00:1450::1", 443)});
  EXPECT_TRUE(data.nodes.empty());
  EXPECT_EQ(data.counts, VerdictCounts{});
  EXPECT_EQ(data.omitted, 0);
}

TEST(LANMapData, LoopbackAndPublicAddressesNeverCount) {
  for (const char* address : {"127.0.0.1", "127.8.9.10", "::1", "8.8.8.8", "2001:db8::1", "not an address"}) {
    const LANMapData data = build({device("aa:00:00:00:00:01", address)}, {event(address, 80)});
    ASSERT_EQ(data.nodes.size(), 1u) << address;
    EXPECT_TRUE(data.nodes[0].flows.empty()) << address;
    EXPECT_EQ(data.counts.total(), 0) << address;
  }
}

TEST(LANMapData, APrivateAddressNoDeviceHasIsAPeer) {
  const LANMapData data =
      build({}, {event("192.168.1.40", 22, Verdict::allow, "/usr/bin/ssh", TransportProtocol::tcp, 50),
                 event("192.168.1.40", 22, Verdict::allow, "/usr/bin/ssh", TransportProtocol::tcp, 90),
                 event("192.168.1.40", 22, Verdict::allow, "/usr/bin/ssh", TransportProtocol::tcp, 70)});
  ASSERT_EQ(data.nodes.size(), 1u);
  const LANMapNode& peer = data.nodes[0];
  EXPECT_EQ(peer.id, "ip:192.168.1.40");
  EXPECT_EQ(peer.name, "192.168.1.40");
  EXPECT_EQ(peer.ip, "192.168.1.40");
  EXPECT_EQ(peer.kind, LANDeviceKind::unknown);
  EXPECT_FALSE(peer.mac);
  EXPECT_FALSE(peer.known);
  EXPECT_FALSE(peer.isGateway);
  EXPECT_EQ(peer.lastSeen, Date{90});
  EXPECT_EQ(peer.flows, (std::vector<Flow>{{"ssh", "SSH :22", Verdict::allow, 3}}));
}

TEST(LANMapData, LocalRangesOfBothFamiliesCount) {
  for (const char* address :
       {"10.1.2.3", "172.16.0.5", "192.168.0.1", "100.64.0.1", "169.254.3.4", "fe80::1%eth0", "fd00::5", "fc00::1"}) {
    const LANMapData data = build({}, {event(address, 5353, Verdict::allow, "/usr/sbin/avahi-daemon")});
    ASSERT_EQ(data.nodes.size(), 1u) << address;
    EXPECT_EQ(data.nodes[0].id, std::string("ip:") + address);
  }
  EXPECT_EQ(LANMapData::addressSortKey("fe80::1"), 0u);
}

TEST(LANMapData, TheLimitKeepsTwelveAndCountsOnlyThoseKept) {
  std::vector<FlowEvent> flows;
  // 192.168.1.1 is reached thirteen times, ..., 192.168.1.13 once: the last is dropped.
  for (int host = 1; host <= 13; ++host) {
    for (int times = 0; times < 14 - host; ++times)
      flows.push_back(event("192.168.1." + std::to_string(host), 80, host == 13 ? Verdict::deny : Verdict::allow));
  }
  const LANMapData data = build({}, flows);
  ASSERT_EQ(data.nodes.size(), 12u);
  EXPECT_EQ(data.omitted, 1);
  EXPECT_EQ(data.nodes.back().ip, "192.168.1.12");
  EXPECT_EQ(data.counts.deny, 0);
  EXPECT_EQ(data.counts.allow, 13 * 14 / 2 - 1 + 0);
  EXPECT_EQ(build({}, flows, 20).omitted, 0);
  EXPECT_EQ(build({}, flows, 0).nodes.size(), 0u);
  EXPECT_EQ(build({}, flows, 0).omitted, 13);
}

TEST(LANMapData, DisplayOrder) {
  const std::vector<LANDevice> devices = {
      device("aa:00:00:00:00:10", "192.168.1.10"), device("aa:00:00:00:00:09", "192.168.1.9"),
      device("aa:00:00:00:00:50", "192.168.1.50"), device("aa:00:00:00:00:02", "192.168.1.2"),
      device("aa:00:00:00:00:01", "192.168.1.254", true)};
  // .50 is busiest; .10 and .9 tie at two flows each; .2 has none; the gateway has none and still leads.
  const std::vector<FlowEvent> flows = {event("192.168.1.50", 80), event("192.168.1.50", 80), event("192.168.1.50", 80),
                                        event("192.168.1.10", 80), event("192.168.1.10", 22), event("192.168.1.9", 631),
                                        event("192.168.1.9", 631)};
  EXPECT_EQ(ids(build(devices, flows)),
            (std::vector<std::string>{"aa:00:00:00:00:01", "aa:00:00:00:00:50", "aa:00:00:00:00:09",
                                      "aa:00:00:00:00:10", "aa:00:00:00:00:02"}));
  // Without flows a device goes after any with flows, whatever its address.
  EXPECT_EQ(ids(build({device("aa:00:00:00:00:02", "10.0.0.2"), device("aa:00:00:00:00:03", "10.0.0.3")},
                      {event("10.0.0.3", 80)})),
            (std::vector<std::string>{"aa:00:00:00:00:03", "aa:00:00:00:00:02"}));
  // A full tie keeps the devices' order, then the peers'.
  EXPECT_EQ(ids(build({device("aa:00:00:00:00:02", "host-b"), device("aa:00:00:00:00:03", "host-a")}, {})),
            (std::vector<std::string>{"aa:00:00:00:00:02", "aa:00:00:00:00:03"}));
}

TEST(LANMapData, FlowsAggregateByProgramServiceAndVerdict) {
  const std::vector<FlowEvent> flows = {
      event("10.0.0.5", 631, Verdict::allow, "/usr/bin/lp"), event("10.0.0.5", 631, Verdict::deny, "/usr/bin/lp"),
      event("10.0.0.5", 631, Verdict::allow, "/usr/bin/lp"), event("10.0.0.5", 9100, Verdict::ask, "/opt/Zed.app"),
      event("10.0.0.5", 631, Verdict::allow, "/usr/bin/lp"), event("10.0.0.5", 631, Verdict::allow, "/usr/bin/lp"),
      event("10.0.0.5", 631, Verdict::allow, "/usr/bin/lp"), event("10.0.0.5", 22, Verdict::deny, "/usr/bin/curl"),
  };
  const LANMapData data = build({device("aa:00:00:00:00:05", "10.0.0.5")}, flows);
  ASSERT_EQ(data.nodes.size(), 1u);
  const LANMapNode& node = data.nodes[0];
  EXPECT_EQ(node.flows, (std::vector<Flow>{{"lp", "IPP :631", Verdict::allow, 5},
                                           {"Zed", "Printer :9100", Verdict::ask, 1},
                                           {"curl", "SSH :22", Verdict::deny, 1},
                                           {"lp", "IPP :631", Verdict::deny, 1}}));
  EXPECT_EQ(node.dominantVerdict(), Verdict::deny);
  EXPECT_EQ(data.counts, (VerdictCounts{.allow = 5, .ask = 1, .deny = 2}));
  EXPECT_TRUE(node.known);
  EXPECT_EQ(node.mac, "aa:00:00:00:00:05");
  EXPECT_EQ(node.lastSeen, Date{1000});
}

TEST(LANMapData, TheDominantVerdict) {
  struct Case {
    std::vector<Verdict> verdicts;
    Verdict dominant;
  };
  const Case cases[] = {{{}, Verdict::allow},
                        {{Verdict::allow}, Verdict::allow},
                        {{Verdict::allow, Verdict::ask}, Verdict::ask},
                        {{Verdict::ask, Verdict::deny, Verdict::allow}, Verdict::deny}};
  for (const Case& c : cases) {
    LANMapNode node;
    for (const Verdict verdict : c.verdicts) node.flows.push_back({"a", "SSH :22", verdict, 1});
    EXPECT_EQ(node.dominantVerdict(), c.dominant) << c.verdicts.size();
  }
}

TEST(LANMapData, TwoDevicesSharingAnAddressBothGetItsFlows) {
  const LANMapData data = build({device("aa:00:00:00:00:01", "10.0.0.7"), device("aa:00:00:00:00:02", "10.0.0.7")},
                                {event("10.0.0.7", 80), event("10.0.0.7", 80, Verdict::ask)});
  ASSERT_EQ(data.nodes.size(), 2u);
  EXPECT_EQ(data.nodes[0].flows, data.nodes[1].flows);
  EXPECT_EQ(data.counts, (VerdictCounts{.allow = 2, .ask = 2, .deny = 0}));
}

TEST(LANMapData, AScannedDeviceIsNamedAndKindedLikeTheList) {
  LANDevice speaker = device("a4:83:e7:00:00:01", "10.0.0.8");
  speaker.hostname = "Kitchen.local.";
  speaker.services = {"_sonos._tcp."};
  const LANMapData data = build({speaker}, {});
  ASSERT_EQ(data.nodes.size(), 1u);
  EXPECT_EQ(data.nodes[0].name, "Kitchen");
  EXPECT_EQ(data.nodes[0].kind, speaker.kind(makers()));
  EXPECT_EQ(data.nodes[0].services, speaker.services);
}

TEST(LANMapData, ServiceLabels) {
  struct Case {
    std::uint16_t port;
    TransportProtocol transport;
    const char* label;
  };
  const Case cases[] = {
      {443, TransportProtocol::udp, "HTTPS :443"},   {443, TransportProtocol::tcp, "HTTPS :443"},
      {50000, TransportProtocol::tcp, "TCP :50000"}, {9999, TransportProtocol::udp, "UDP :9999"},
      {7, TransportProtocol::other, "OTHER :7"},     {139, TransportProtocol::tcp, "SMB :139"},
      {445, TransportProtocol::tcp, "SMB :445"},     {8080, TransportProtocol::tcp, "HTTP :8080"},
      {8009, TransportProtocol::tcp, "Cast :8009"},  {62078, TransportProtocol::tcp, "lockdown :62078"},
      {0, TransportProtocol::udp, "UDP :0"}};
  for (const Case& c : cases) EXPECT_EQ(LANMapData::serviceLabel(c.port, c.transport), c.label) << c.port;
}

TEST(LANMapData, TheWellKnownPortsAreWholeAndDistinct) {
  std::vector<std::uint16_t> ports;
  for (const auto& [port, name] : LANMapData::wellKnownPorts) {
    ports.push_back(port);
    EXPECT_FALSE(name.empty()) << port;
  }
  std::ranges::sort(ports);
  EXPECT_EQ(std::ranges::adjacent_find(ports), ports.end());
  EXPECT_EQ(ports.front(), 22);
  EXPECT_EQ(ports.back(), 62078);
}

TEST(LANMapData, AddressSortKeys) {
  struct Case {
    const char* address;
    std::uint32_t key;
  };
  const Case cases[] = {{"192.168.1.9", 0xC0A80109u},
                        {"192.168.1.10", 0xC0A8010Au},
                        {"10.0.0.1", 0x0A000001u},
                        {"255.255.255.255", 0xFFFFFFFFu},
                        {"1.256.3.4", 0x01000304u},
                        {"1.x.3.4", 0x01000304u},
                        {"1..2", 0x0102u},
                        {"1.2.3.4.5", 0x01020304u},
                        {"fe80::1", 0u},
                        {"", 0u},
                        {"7", 7u},
                        {"-1.2", 0x0002u}};
  for (const Case& c : cases) EXPECT_EQ(LANMapData::addressSortKey(c.address), c.key) << c.address;
}

TEST(LANMapData, AProgramPathWithoutExtensionKeepsItsName) {
  const LANMapData data = build({}, {event("10.0.0.3", 80, Verdict::allow, "/usr/bin/curl"),
                                     event("10.0.0.3", 80, Verdict::allow, "/opt/Browser.app")});
  ASSERT_EQ(data.nodes.size(), 1u);
  std::vector<std::string> apps;
  for (const Flow& flow : data.nodes[0].flows) apps.push_back(flow.app);
  std::ranges::sort(apps);
  EXPECT_EQ(apps, (std::vector<std::string>{"Browser", "curl"}));
}

}  // namespace
}  // namespace corvane
