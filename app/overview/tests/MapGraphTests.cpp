// The connection graph: keys, counts, the program limit and each region's folded hosts.

#include "corvane/app/overview/MapGraph.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane {
namespace {

FlowEvent flow(const std::string& program, std::optional<std::string> host, const std::string& address,
               Verdict verdict = Verdict::allow, double at = 100) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = Date{at};
  event.app.path = "/usr/bin/" + program;
  event.remote.address = address;
  event.remote.hostname = std::move(host);
  event.verdict = verdict;
  return event;
}

const MapGraph::HostNode* host(const MapGraph& graph, const std::string& id) {
  auto found = std::ranges::find(graph.hosts, id, &MapGraph::HostNode::id);
  return found == graph.hosts.end() ? nullptr : &*found;
}

const MapGraph::Edge* edge(const MapGraph& graph, const std::string& id) {
  auto found = std::ranges::find(graph.edges, id, &MapGraph::Edge::id);
  return found == graph.edges.end() ? nullptr : &*found;
}

std::vector<std::string> ids(const auto& nodes) {
  std::vector<std::string> out;
  for (const auto& node : nodes) out.push_back(node.id);
  return out;
}

constexpr const char* us = "8.8.8.8";
constexpr const char* eu = "85.214.1.1";

TEST(MapGraph, AnEmptyLogIsAnEmptyGraph) {
  const MapGraph graph = MapGraph::build({}, 12, 8);
  EXPECT_EQ(graph, MapGraph{});
  EXPECT_EQ(graph.omittedApps, 0);
  EXPECT_EQ(graph.totalFlows, 0);
}

TEST(MapGraph, ASignedProgramIsOneNodeWhateverItsPathAndKeepsItsFirstIdentity) {
  FlowEvent first = flow("firefox", "a.example", us, Verdict::allow, 130);
  first.app.signingIdentifier = "deb.firefox-esr.firefox";
  FlowEvent second = flow("firefox-bin", "a.example", us, Verdict::deny, 120);
  second.app.signingIdentifier = "deb.firefox-esr.firefox";
  const FlowEvent plain = flow("curl", "a.example", us, Verdict::ask, 140);
  const std::vector<FlowEvent> events = {first, second, plain};
  const MapGraph graph = MapGraph::build(events, 12, 8);
  EXPECT_EQ(ids(graph.apps), (std::vector<std::string>{"path:/usr/bin/curl", "signed:deb.firefox-esr.firefox|"}));
  const MapGraph::AppNode& signedApp = graph.apps[1];
  EXPECT_EQ(signedApp.identity.path, "/usr/bin/firefox");
  EXPECT_EQ(signedApp.count, 2);
  EXPECT_EQ(signedApp.denied, 1);
  EXPECT_EQ(signedApp.lastSeen, 130);
  EXPECT_EQ(graph.apps[0].asked, 1);
}

TEST(MapGraph, HostsGroupByRegionAndDomainAndKeepEveryNameAsWritten) {
  const std::vector<FlowEvent> events = {
      flow("curl", "WWW.Example.com.", us, Verdict::allow, 100),
      flow("curl", "cdn.example.com", "8.8.4.4", Verdict::deny, 140),
      flow("curl", "www.example.com", eu, Verdict::allow, 120),  // the same domain in another region
      flow("curl", std::nullopt, "1.1.1.1", Verdict::allow, 110),
      flow("curl", "", "2a00:1450::1", Verdict::ask, 115),
  };
  const MapGraph graph = MapGraph::build(events, 12, 8);
  EXPECT_EQ(ids(graph.hosts), (std::vector<std::string>{"northAmerica|example.com", "europe|2a00:1450::1",
                                                        "europe|example.com", "asiaPacific|1.1.1.1"}));
  const MapGraph::HostNode* american = host(graph, "northAmerica|example.com");
  ASSERT_NE(american, nullptr);
  EXPECT_EQ(american->hosts, (std::set<std::string>{"WWW.Example.com.", "cdn.example.com"}));
  EXPECT_EQ(american->count, 2);
  EXPECT_EQ(american->denied, 1);
  EXPECT_EQ(american->lastSeen, 140);
  EXPECT_EQ(american->domain, "example.com");
  EXPECT_EQ(american->region, GeoRegion::northAmerica);
  // Without a name the address is the domain and the entry.
  EXPECT_EQ(host(graph, "asiaPacific|1.1.1.1")->hosts, (std::set<std::string>{"1.1.1.1"}));
  EXPECT_EQ(host(graph, "europe|2a00:1450::1")->hosts, (std::set<std::string>{"2a00:1450::1"}));
  ASSERT_EQ(graph.regions.size(), 3u);
  EXPECT_EQ(graph.regions[1].region, GeoRegion::europe);
  EXPECT_EQ(graph.regions[1].hostIds, (std::vector<std::string>{"europe|2a00:1450::1", "europe|example.com"}));
  EXPECT_EQ(graph.regions[1].domains, 2);
  EXPECT_EQ(graph.regions[1].count, 2);
}

TEST(MapGraph, AnEdgeTakesTheVerdictOfItsLatestFlowTheLaterInTheListOnATie) {
  const std::vector<FlowEvent> events = {
      flow("curl", "a.example", us, Verdict::deny, 150),
      flow("curl", "a.example", us, Verdict::ask, 150),
      flow("curl", "a.example", us, Verdict::allow, 90),
  };
  const MapGraph graph = MapGraph::build(events, 12, 8);
  const MapGraph::Edge* link = edge(graph, "path:/usr/bin/curl->northAmerica|a.example");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->count, 3);
  EXPECT_EQ(link->denied, 1);
  EXPECT_EQ(link->asked, 1);
  EXPECT_EQ(link->lastSeen, 150);
  EXPECT_EQ(link->lastVerdict, Verdict::ask);
}

TEST(MapGraph, TheBusiestProgramsAreKeptAndHostsOnlyOthersReachGo) {
  std::vector<FlowEvent> events;
  // b and c tie with 2 flows: the smaller key stays. d reaches a host the others do not.
  for (int n = 0; n < 3; ++n) events.push_back(flow("a", "shared.example", us));
  for (int n = 0; n < 2; ++n) events.push_back(flow("c", "c.example", us));
  for (int n = 0; n < 2; ++n) events.push_back(flow("b", "b.example", us));
  events.push_back(flow("d", "shared.example", us, Verdict::deny));
  events.push_back(flow("d", "only-d.example", eu));
  const MapGraph graph = MapGraph::build(events, 2, 8);
  EXPECT_EQ(ids(graph.apps), (std::vector<std::string>{"path:/usr/bin/a", "path:/usr/bin/b"}));
  EXPECT_EQ(graph.omittedApps, 2);
  EXPECT_EQ(graph.totalFlows, 9);
  EXPECT_EQ(host(graph, "europe|only-d.example"), nullptr);
  EXPECT_EQ(host(graph, "northAmerica|c.example"), nullptr);
  ASSERT_EQ(graph.regions.size(), 1u) << "a region only omitted programs reach has no group";
  // The shared host counts d's flow too, though only a's edge is drawn.
  const MapGraph::HostNode* shared = host(graph, "northAmerica|shared.example");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->count, 4);
  EXPECT_EQ(shared->denied, 1);
  EXPECT_EQ(ids(graph.edges), (std::vector<std::string>{"path:/usr/bin/a->northAmerica|shared.example",
                                                        "path:/usr/bin/b->northAmerica|b.example"}));
}

TEST(MapGraph, ACrowdedRegionFoldsItsQuietestHostsIntoOneOverflowNode) {
  struct Case {
    const char* name;
    std::size_t hosts;
    std::size_t limit;
    std::vector<std::string> pinned;
    std::vector<std::string> kept;  // the region's host ids in order
    int collapsed;
  };
  // Host hN has N + 1 flows, so h0 is the quietest.
  const Case cases[] = {
      {"exactly the limit", 3, 3, {}, {"europe|h0.example", "europe|h1.example", "europe|h2.example"}, 0},
      {"three over", 5, 2, {}, {"europe|h3.example", "europe|h4.example", "europe|+"}, 3},
      {"a pinned quiet host stays",
       5,
       2,
       {"europe|h0.example"},
       {"europe|h0.example", "europe|h4.example", "europe|+"},
       3},
      {"more pinned than room: the busiest of them",
       5,
       2,
       {"europe|h0.example", "europe|h1.example", "europe|h2.example"},
       {"europe|h1.example", "europe|h2.example", "europe|+"},
       3},
      {"no room", 2, 0, {}, {"europe|+"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<FlowEvent> events;
    for (std::size_t h = 0; h < c.hosts; ++h) {
      for (std::size_t n = 0; n <= h; ++n) {
        events.push_back(flow("curl", "h" + std::to_string(h) + ".example", eu, n == 0 ? Verdict::deny : Verdict::allow,
                              100.0 + static_cast<double>(h)));
      }
    }
    const std::unordered_set<std::string> pinned(c.pinned.begin(), c.pinned.end());
    const MapGraph graph = MapGraph::build(events, 12, c.limit, pinned);
    ASSERT_EQ(graph.regions.size(), 1u) << c.name;
    EXPECT_EQ(graph.regions[0].hostIds, c.kept) << c.name;
    EXPECT_EQ(ids(graph.hosts), c.kept) << c.name;
    EXPECT_EQ(graph.regions[0].domains, static_cast<int>(c.hosts)) << c.name;
    EXPECT_EQ(graph.regions[0].count, static_cast<int>(c.hosts * (c.hosts + 1) / 2)) << c.name;
    const MapGraph::HostNode& last = graph.hosts.back();
    EXPECT_EQ(last.collapsedDomains, c.collapsed) << c.name;
    if (c.collapsed == 0) {
      EXPECT_EQ(host(graph, "europe|+"), nullptr) << c.name;
      continue;
    }
    EXPECT_EQ(last.domain, "") << c.name;
    EXPECT_EQ(static_cast<int>(last.hosts.size()), c.collapsed) << c.name;
    EXPECT_EQ(last.denied, c.collapsed) << c.name;
    // One program's links to the folded hosts become one link with their sums.
    const MapGraph::Edge* folded = edge(graph, "path:/usr/bin/curl->europe|+");
    ASSERT_NE(folded, nullptr) << c.name;
    EXPECT_EQ(folded->count, last.count) << c.name;
    EXPECT_EQ(folded->denied, c.collapsed) << c.name;
    EXPECT_EQ(folded->lastSeen, last.lastSeen) << c.name;
    EXPECT_EQ(graph.edges.size(), c.kept.size()) << c.name;
    EXPECT_TRUE(std::ranges::is_sorted(ids(graph.edges))) << c.name;
  }
}

TEST(MapGraph, EachProgramGetsItsOwnOverflowLink) {
  std::vector<FlowEvent> events;
  for (int h = 0; h < 4; ++h) {
    events.push_back(flow("curl", "h" + std::to_string(h) + ".example", eu, Verdict::allow, 100 + h));
    events.push_back(flow("wget", "h" + std::to_string(h) + ".example", eu, Verdict::ask, 200 - h));
  }
  const MapGraph graph = MapGraph::build(events, 12, 1);
  const MapGraph::Edge* curl = edge(graph, "path:/usr/bin/curl->europe|+");
  const MapGraph::Edge* wget = edge(graph, "path:/usr/bin/wget->europe|+");
  ASSERT_NE(curl, nullptr);
  ASSERT_NE(wget, nullptr);
  EXPECT_EQ(curl->count, 3);
  EXPECT_EQ(wget->count, 3);
  EXPECT_EQ(wget->asked, 3);
  EXPECT_EQ(wget->lastVerdict, Verdict::ask);
  EXPECT_EQ(graph.edges.size(), 4u);
}

TEST(MapGraph, AHostTakesTheVerdictOfMostOfItsFlows) {
  struct Case {
    int count, denied, asked;
    Verdict verdict;
  };
  for (const Case& c : {Case{10, 6, 0, Verdict::deny}, Case{10, 5, 0, Verdict::allow}, Case{4, 0, 2, Verdict::ask},
                        Case{4, 0, 1, Verdict::allow}, Case{4, 1, 3, Verdict::allow}, Case{0, 0, 0, Verdict::allow}}) {
    const MapGraph::HostNode node{.count = c.count, .denied = c.denied, .asked = c.asked};
    EXPECT_EQ(node.dominantVerdict(), c.verdict) << c.count << "/" << c.denied << "/" << c.asked;
  }
}

}  // namespace
}  // namespace corvane
