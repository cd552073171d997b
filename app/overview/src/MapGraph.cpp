#include "corvane/app/overview/MapGraph.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "corvane/app/connections/AppSummary.hpp"
#include "corvane/shared/ruletools/RegistrableDomain.hpp"

namespace corvane {

Verdict MapGraph::HostNode::dominantVerdict() const {
  if (denied > count - denied) return Verdict::deny;
  if (asked > 0 && denied == 0) return asked >= count - asked ? Verdict::ask : Verdict::allow;
  return Verdict::allow;
}

std::string MapGraph::hostID(GeoRegion region, const std::string& domain) {
  return std::string(rawValue(region)) + "|" + domain;
}

std::string MapGraph::overflowHostID(GeoRegion region) { return std::string(rawValue(region)) + "|+"; }

std::string MapGraph::hostID(const RemoteEndpoint& remote) {
  return hostID(geoRegion(remote.address), registrableDomain(remote.address, remote.hostname));
}

std::string MapGraph::overflowHostID(const RemoteEndpoint& remote) { return overflowHostID(geoRegion(remote.address)); }

namespace {

template <class Node>
void count(Node& node, Verdict verdict) {
  ++node.count;
  if (verdict == Verdict::deny) ++node.denied;
  if (verdict == Verdict::ask) ++node.asked;
}

// A table of nodes in the order they were made, found by id.
template <class Node>
struct Table {
  std::vector<Node> nodes;
  std::unordered_map<std::string, std::size_t> at;
  // The index of the node of `id`, made by `make` when there is none yet.
  template <class Make>
  std::size_t take(const std::string& id, Make make) {
    auto [found, made] = at.try_emplace(id, nodes.size());
    if (made) nodes.push_back(make());
    return found->second;
  }
};

// What a flow's own texts map to, found by views of them: a log repeats a few programs and hosts
// hundreds of times, and each key is made once.
struct Views {
  std::string_view a, b, c;
  bool operator==(const Views&) const = default;
};
struct ViewsHash {
  std::size_t operator()(const Views& v) const {
    const std::hash<std::string_view> hash;
    return hash(v.a) ^ (hash(v.b) * 31) ^ (hash(v.c) * 1000003);
  }
};

// A link before it is known to be drawn: its ends by their tables' indices.
struct RawEdge {
  std::size_t app = 0, host = 0;
  int count = 0, denied = 0, asked = 0;
  double lastSeen = 0;
  Verdict lastVerdict = Verdict::allow;
};

std::string_view orEmpty(const std::optional<std::string>& text) { return text ? std::string_view(*text) : ""; }

}  // namespace

MapGraph MapGraph::build(std::span<const FlowEvent> events, std::size_t maxApps, std::size_t maxHostsPerRegion,
                         const std::unordered_set<std::string>& pinnedHosts) {
  Table<AppNode> apps;
  Table<HostNode> hosts;
  std::vector<RawEdge> edgeList;
  std::unordered_map<std::uint64_t, std::size_t> edgeAt;
  std::unordered_map<Views, std::size_t, ViewsHash> appOf, hostOf;
  edgeAt.reserve(events.size());
  appOf.reserve(64);
  hostOf.reserve(events.size());
  for (const FlowEvent& event : events) {
    const double date = event.date.sinceReference;
    // Signed programs are one whatever their path.
    const bool isSigned = event.app.signingIdentifier.has_value();
    const Views appViews{isSigned ? std::string_view(*event.app.signingIdentifier) : std::string_view(),
                         isSigned ? orEmpty(event.app.teamIdentifier) : std::string_view(),
                         isSigned ? std::string_view("\x01") : std::string_view(event.app.path)};
    auto [knownApp, newApp] = appOf.try_emplace(appViews, 0);
    if (newApp) {
      const std::string appId = storageKey(event.app);
      knownApp->second =
          apps.take(appId, [&] { return AppNode{.id = appId, .identity = event.app, .lastSeen = date}; });
    }
    const std::size_t appAt = knownApp->second;
    AppNode& app = apps.nodes[appAt];
    count(app, event.verdict);
    app.lastSeen = std::max(app.lastSeen, date);

    const Views hostViews{event.remote.hostname ? std::string_view(*event.remote.hostname) : std::string_view(),
                          event.remote.address, event.remote.hostname ? "\x01" : ""};
    auto [knownHost, newHost] = hostOf.try_emplace(hostViews, 0);
    if (newHost) {
      const GeoRegion region = geoRegion(event.remote.address);
      std::string domain = registrableDomain(event.remote.address, event.remote.hostname);
      const std::string hostId = hostID(region, domain);
      knownHost->second = hosts.take(hostId, [&] {
        return HostNode{.id = hostId, .domain = std::move(domain), .region = region, .lastSeen = date};
      });
    }
    const std::size_t hostAt = knownHost->second;
    HostNode& host = hosts.nodes[hostAt];
    count(host, event.verdict);
    host.lastSeen = std::max(host.lastSeen, date);
    const bool named = event.remote.hostname && !event.remote.hostname->empty();
    if (newHost) host.hosts.insert(named ? *event.remote.hostname : event.remote.address);

    auto [knownEdge, newEdge] = edgeAt.try_emplace((std::uint64_t{appAt} << 32) | hostAt, edgeList.size());
    if (newEdge) edgeList.push_back({.app = appAt, .host = hostAt, .lastSeen = date, .lastVerdict = event.verdict});
    RawEdge& edge = edgeList[knownEdge->second];
    count(edge, event.verdict);
    if (date >= edge.lastSeen) {
      edge.lastSeen = date;
      edge.lastVerdict = event.verdict;
    }
  }

  MapGraph graph;
  graph.totalFlows = static_cast<int>(events.size());
  // Programs: the busiest, then by key.
  std::vector<std::size_t> order(apps.nodes.size());
  for (std::size_t at = 0; at < order.size(); ++at) order[at] = at;
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
    const AppNode &first = apps.nodes[a], &second = apps.nodes[b];
    return first.count != second.count ? first.count > second.count : first.id < second.id;
  });
  if (order.size() > maxApps) {
    graph.omittedApps = static_cast<int>(order.size() - maxApps);
    order.resize(maxApps);
  }
  std::vector<bool> keptApp(apps.nodes.size(), false);
  for (std::size_t at : order) {
    keptApp[at] = true;
    graph.apps.push_back(apps.nodes[at]);
  }
  std::ranges::sort(graph.apps, {}, &AppNode::id);

  // Only the kept programs' links get their texts.
  std::vector<Edge> working;
  for (const RawEdge& raw : edgeList) {
    if (!keptApp[raw.app]) continue;
    const std::string& appId = apps.nodes[raw.app].id;
    const std::string& hostId = hosts.nodes[raw.host].id;
    working.push_back({.id = appId + "->" + hostId,
                       .appId = appId,
                       .hostId = hostId,
                       .count = raw.count,
                       .denied = raw.denied,
                       .asked = raw.asked,
                       .lastSeen = raw.lastSeen,
                       .lastVerdict = raw.lastVerdict});
  }
  std::unordered_set<std::string> reached;
  for (const Edge& edge : working) reached.insert(edge.hostId);
  std::vector<std::vector<HostNode*>> byRegion(allGeoRegions.size());
  for (HostNode& host : hosts.nodes) {
    if (reached.contains(host.id)) byRegion[static_cast<std::size_t>(host.region)].push_back(&host);
  }

  for (GeoRegion region : allGeoRegions) {
    std::vector<HostNode*>& candidates = byRegion[static_cast<std::size_t>(region)];
    if (candidates.empty()) continue;
    RegionGroup group{.region = region, .domains = static_cast<int>(candidates.size())};
    for (const HostNode* host : candidates) group.count += host->count;
    std::ranges::sort(candidates, [&](const HostNode* a, const HostNode* b) {
      const bool pinnedA = pinnedHosts.contains(a->id), pinnedB = pinnedHosts.contains(b->id);
      if (pinnedA != pinnedB) return pinnedA;
      if (a->count != b->count) return a->count > b->count;
      return a->domain < b->domain;
    });
    std::vector<HostNode> shown;
    for (std::size_t at = 0; at < candidates.size() && at < maxHostsPerRegion; ++at) {
      shown.push_back(std::move(*candidates[at]));
    }
    std::ranges::sort(shown, {}, &HostNode::domain);
    if (candidates.size() > maxHostsPerRegion) {
      HostNode overflow{.id = overflowHostID(region), .region = region};
      std::vector<Edge> merged;
      std::unordered_map<std::string, std::size_t> mergedAt;
      std::unordered_set<std::string> folded;
      for (std::size_t at = maxHostsPerRegion; at < candidates.size(); ++at) {
        const HostNode& host = *candidates[at];
        overflow.count += host.count;
        overflow.denied += host.denied;
        overflow.asked += host.asked;
        overflow.lastSeen = overflow.collapsedDomains == 0 ? host.lastSeen : std::max(overflow.lastSeen, host.lastSeen);
        overflow.hosts.insert(host.hosts.begin(), host.hosts.end());
        ++overflow.collapsedDomains;
        folded.insert(host.id);
        for (const Edge& edge : working) {
          if (edge.hostId != host.id) continue;
          auto [found, made] = mergedAt.try_emplace(edge.appId, merged.size());
          if (made) {
            merged.push_back({.id = edge.appId + "->" + overflow.id,
                              .appId = edge.appId,
                              .hostId = overflow.id,
                              .lastSeen = edge.lastSeen,
                              .lastVerdict = edge.lastVerdict});
          }
          Edge& into = merged[found->second];
          into.count += edge.count;
          into.denied += edge.denied;
          into.asked += edge.asked;
          if (edge.lastSeen >= into.lastSeen) {
            into.lastSeen = edge.lastSeen;
            into.lastVerdict = edge.lastVerdict;
          }
        }
      }
      std::erase_if(working, [&](const Edge& edge) { return folded.contains(edge.hostId); });
      std::ranges::move(merged, std::back_inserter(working));
      shown.push_back(std::move(overflow));
    }
    for (HostNode& host : shown) {
      group.hostIds.push_back(host.id);
      graph.hosts.push_back(std::move(host));
    }
    graph.regions.push_back(std::move(group));
  }
  std::ranges::sort(working, {}, &Edge::id);
  graph.edges = std::move(working);
  return graph;
}

}  // namespace corvane
