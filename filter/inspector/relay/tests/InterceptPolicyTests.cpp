#include <gtest/gtest.h>

#include "corvane/filter/inspector/relay/InterceptPolicy.hpp"

namespace corvane {
namespace {

using D = InterceptPolicy::Decline;

constexpr std::uint32_t ownerUID = 1000;

InterceptPolicy::Flow flow(std::uint16_t port = 443, std::optional<std::string> host = "api.shop.test",
                           std::string address = "10.0.0.1") {
  InterceptPolicy::Flow f;
  f.app = AppIdentity{"com.vendor.tool", "TEAM1", "/usr/bin/tool", std::nullopt};
  f.remote = RemoteEndpoint{std::move(address), port, std::move(host)};
  f.uid = ownerUID;
  return f;
}

InterceptPolicy policy(std::vector<AppMatcher> apps = {AppMatcher::signedBy("com.vendor.tool")},
                       std::vector<std::string> hosts = {}) {
  InterceptPolicy p;
  p.isBuilt = true;
  p.settings.enabled = true;
  p.settings.ports = {80, 443};
  p.settings.rawPorts = {6379};
  p.settings.apps = std::move(apps);
  p.settings.hosts = std::move(hosts);
  p.ownerUID = ownerUID;
  return p;
}

TEST(InterceptPolicy, DeclinesInTheirOrder) {
  struct Case {
    const char* name;
    InterceptPolicy policy;
    InterceptPolicy::Flow flow;
    Verdict verdict;
    std::optional<D> expected;
  };
  InterceptPolicy unbuilt = policy();
  unbuilt.isBuilt = false;
  InterceptPolicy off = policy({});
  off.settings.enabled = false;
  InterceptPolicy::Flow udp = flow(53);
  udp.transport = TransportProtocol::udp;
  InterceptPolicy::Flow inbound = flow();
  inbound.direction = FlowDirection::inbound;
  InterceptPolicy::Flow own = flow(443);
  own.isOwnTraffic = true;
  InterceptPolicy noPorts = policy();
  noPorts.settings.ports.clear();
  noPorts.settings.rawPorts.clear();
  InterceptPolicy rawOnly = policy();
  rawOnly.settings.ports = {80};
  rawOnly.settings.rawPorts = {443};
  const Case cases[] = {
      {"not built", unbuilt, flow(), Verdict::allow, D::notBuilt},
      {"off wins over udp and unwatched program", off, udp, Verdict::deny, D::disabled},
      {"udp", policy(), udp, Verdict::allow, D::notTCP},
      {"inbound", policy(), inbound, Verdict::allow, D::inbound},
      {"own traffic", policy(), own, Verdict::allow, D::ownTraffic},
      {"unwatched port", policy(), flow(8443), Verdict::allow, D::portNotWatched},
      {"no ports at all", noPorts, flow(80), Verdict::allow, D::portNotWatched},
      {"raw port passes the port test", rawOnly, flow(443), Verdict::allow, std::nullopt},
      {"raw-only port", policy(), flow(6379), Verdict::allow, std::nullopt},
      {"no programs watched", policy({}, {"*.shop.test"}), flow(), Verdict::allow, D::appNotWatched},
      {"other program", policy({AppMatcher::path("/usr/bin/other")}), flow(), Verdict::allow, D::appNotWatched},
      {"host not watched", policy({AppMatcher::any()}, {"other.test"}), flow(), Verdict::allow, D::hostNotWatched},
      {"ask is not allow", policy(), flow(), Verdict::ask, D::filterDidNotAllow},
      {"deny", policy(), flow(), Verdict::deny, D::filterDidNotAllow},
      {"intercepted", policy(), flow(), Verdict::allow, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.policy.decide(c.flow, c.verdict), c.expected) << c.name;
}

TEST(InterceptPolicy, ProgramMatchers) {
  InterceptPolicy::Flow unsigned_ = flow();
  unsigned_.app = AppIdentity{std::nullopt, std::nullopt, "/opt/tool", std::nullopt};
  InterceptPolicy::Flow capital = flow();
  capital.app.signingIdentifier = "com.Vendor.tool";
  InterceptPolicy::Flow noTeam = flow();
  noTeam.app.teamIdentifier.reset();
  const struct {
    AppMatcher matcher;
    InterceptPolicy::Flow flow;
    bool watched;
  } cases[] = {
      {AppMatcher::signedPrefix("com.vendor."), flow(), true},
      {AppMatcher::signedPrefix("com.vendor."), capital, false},
      {AppMatcher::signedBy("com.vendor.tool", "TEAM1"), flow(), true},
      {AppMatcher::signedBy("com.vendor.tool", "TEAM2"), flow(), false},
      {AppMatcher::signedBy("com.vendor.tool", "TEAM1"), noTeam, false},
      {AppMatcher::signedBy("com.vendor.tool"), noTeam, true},
      {AppMatcher::signedPrefix(""), unsigned_, false},
      {AppMatcher::path("/opt/tool"), unsigned_, true},
      {AppMatcher::any(), unsigned_, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(policy({c.matcher}).decide(c.flow, Verdict::allow) != D::appNotWatched, c.watched)
        << json::to(c.matcher).dump() << " " << c.flow.app.signingIdentifier.value_or("-");
  }
  // The first matcher that fits ends the search; later ones are not needed.
  EXPECT_EQ(policy({AppMatcher::path("/x"), AppMatcher::any()}).decide(flow(), Verdict::allow), std::nullopt);
}

TEST(InterceptPolicy, HostPatterns) {
  const struct {
    std::vector<std::string> hosts;
    std::optional<std::string> hostname;
    std::string address;
    bool watched;
  } cases[] = {
      {{" *.Shop.TEST. "}, "shop.test", "10.0.0.1", true},
      {{" *.Shop.TEST. "}, "api.shop.test", "10.0.0.1", true},
      {{" *.Shop.TEST. "}, "API.SHOP.TEST.", "10.0.0.1", true},
      {{" *.Shop.TEST. "}, "badshop.test", "10.0.0.1", false},
      {{"shop.test"}, "shop.test", "10.0.0.1", true},
      {{"shop.test"}, "api.shop.test", "10.0.0.1", false},
      {{".shop.test"}, "api.shop.test", "10.0.0.1", true},
      {{"10.0.0.1"}, std::nullopt, "10.0.0.1", true},
      {{"10.0.0.1"}, "named.test", "10.0.0.1", true},  // the address is a candidate after the name
      {{"*", "*.*.shop.test", "shop .test"}, "shop.test", "10.0.0.1", false},
      {{"*", "other.test", "shop.test"}, "shop.test", "10.0.0.1", true},
  };
  for (const auto& c : cases) {
    const auto decline = policy({AppMatcher::any()}, c.hosts).decide(flow(443, c.hostname, c.address), Verdict::allow);
    EXPECT_EQ(decline != D::hostNotWatched, c.watched) << c.hosts.front() << " / " << c.hostname.value_or("-");
  }
}

// Root's and other users' flows, and flows whose uid is unknown, pass untouched before any rule
// or watched program is looked at; so does everything while no owner is known.
TEST(InterceptPolicy, TakesOnlyTheOwnersFlows) {
  const auto of = [](std::optional<std::uint32_t> uid) {
    InterceptPolicy::Flow f = flow();
    f.uid = uid;
    return f;
  };
  InterceptPolicy everything = policy({AppMatcher::any()});
  InterceptPolicy noOwner = everything;
  noOwner.ownerUID.reset();
  InterceptPolicy rootOwner = everything;
  rootOwner.ownerUID = 0;
  InterceptPolicy off = everything;
  off.settings.enabled = false;
  const struct {
    const char* name;
    InterceptPolicy policy;
    InterceptPolicy::Flow flow;
    std::optional<D> expected;
  } cases[] = {
      {"the owner's flow", everything, of(ownerUID), std::nullopt},
      {"root's flow", everything, of(0), D::notOwnersFlow},
      {"another user's flow", everything, of(ownerUID + 1), D::notOwnersFlow},
      {"a flow whose uid is unknown", everything, of(std::nullopt), D::notOwnersFlow},
      {"no owner known, the owner's uid", noOwner, of(ownerUID), D::notOwnersFlow},
      {"no owner known, uid unknown", noOwner, of(std::nullopt), D::notOwnersFlow},
      {"root as the owner, root's flow", rootOwner, of(0), std::nullopt},
      {"root as the owner, a user's flow", rootOwner, of(ownerUID), D::notOwnersFlow},
      {"switched off comes first", off, of(0), D::disabled},
  };
  for (const auto& c : cases) EXPECT_EQ(c.policy.decide(c.flow, Verdict::allow), c.expected) << c.name;
  // Before the program, port and verdict are looked at.
  InterceptPolicy::Flow udpOfRoot = flow(53);
  udpOfRoot.transport = TransportProtocol::udp;
  udpOfRoot.uid = 0;
  EXPECT_EQ(everything.decide(udpOfRoot, Verdict::deny), D::notOwnersFlow);
}

TEST(InterceptPolicy, DeclineNames) {
  EXPECT_EQ(text(D::notBuilt), "notBuilt");
  EXPECT_EQ(text(D::notOwnersFlow), "notOwnersFlow");
  EXPECT_EQ(text(D::inbound), "inbound");
  EXPECT_EQ(text(D::portNotWatched), "portNotWatched");
  EXPECT_EQ(text(D::hostNotWatched), "hostNotWatched");
  EXPECT_EQ(text(D::filterDidNotAllow), "filterDidNotAllow");
}

}  // namespace
}  // namespace corvane
