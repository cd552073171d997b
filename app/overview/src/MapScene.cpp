#include "corvane/app/overview/MapScene.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "corvane/app/connections/AppSummary.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

std::string mapHostId(const RemoteEndpoint& remote) {
  return "host:" + (remote.hostname && !remote.hostname->empty() ? *remote.hostname : remote.address);
}

Verdict MapGraph::HostNode::dominantVerdict() const {
  if (count - denied < denied) return Verdict::deny;
  if (asked > 0 && denied == 0 && asked >= count - asked) return Verdict::ask;
  return Verdict::allow;
}

namespace {

template <class Node>
void keepBusiest(std::vector<Node>& nodes, std::size_t limit) {
  // Busiest first; equal counts keep the log's order (the most recently seen first).
  std::ranges::stable_sort(nodes, [](const Node& a, const Node& b) { return a.count > b.count; });
  if (nodes.size() > limit) nodes.resize(limit);
}

MapPoint onCircle(MapPoint center, double radius, double angle) {
  return {center.x + radius * std::cos(angle), center.y + radius * std::sin(angle)};
}

void count(int& total, int& denied, int& asked, Verdict verdict) {
  ++total;
  if (verdict == Verdict::deny) ++denied;
  if (verdict == Verdict::ask) ++asked;
}

}  // namespace

void MapScene::rebuild(std::span<const FlowEvent> events, std::span<const PromptRequest> pending, MapStyle style,
                       bool animated, MapSize size, double now) {
  ++revision;
  // The graph: programs, servers and the links between them, over the whole log.
  std::vector<MapGraph::AppNode> apps;
  std::vector<MapGraph::HostNode> hosts;
  std::vector<MapGraph::Edge> edges;
  std::unordered_map<std::string, std::size_t> appAt, hostAt, edgeAt;
  for (const FlowEvent& event : events) {
    const std::string appId = storageKey(event.app);
    const std::string hostId = mapHostId(event.remote);
    auto [app, newApp] = appAt.try_emplace(appId, apps.size());
    if (newApp) apps.push_back({.id = appId, .identity = event.app});
    int unusedAsked = 0;
    count(apps[app->second].count, apps[app->second].denied, unusedAsked, event.verdict);
    auto [host, newHost] = hostAt.try_emplace(hostId, hosts.size());
    if (newHost) hosts.push_back({.id = hostId, .name = hostId.substr(5)});
    MapGraph::HostNode& hostNode = hosts[host->second];
    count(hostNode.count, hostNode.denied, hostNode.asked, event.verdict);
    const std::string edgeId = appId + ">" + hostId;
    auto [edge, newEdge] = edgeAt.try_emplace(edgeId, edges.size());
    if (newEdge) edges.push_back({.id = edgeId, .appId = appId, .hostId = hostId});
    MapGraph::Edge& link = edges[edge->second];
    count(link.count, link.denied, link.asked, event.verdict);
    link.lastSeen = std::max(link.lastSeen == 0 ? event.date.sinceReference : link.lastSeen, event.date.sinceReference);
  }
  const std::size_t appLimit = style == MapStyle::ambient ? ambientApps : apps.size();
  const std::size_t hostLimit = style == MapStyle::ambient ? ambientHosts : hosts.size();
  keepBusiest(apps, appLimit);
  std::unordered_map<std::string, std::size_t> appOrder;
  for (std::size_t at = 0; at < apps.size(); ++at) appOrder.emplace(apps[at].id, at);
  // A server stays when a shown program reaches it; it sits beside its busiest such program.
  std::unordered_map<std::string, std::pair<std::size_t, int>> mainApp;
  for (const MapGraph::Edge& edge : edges) {
    auto app = appOrder.find(edge.appId);
    if (app == appOrder.end()) continue;
    auto [at, inserted] = mainApp.try_emplace(edge.hostId, app->second, edge.count);
    if (!inserted && edge.count > at->second.second) at->second = {app->second, edge.count};
  }
  std::erase_if(hosts, [&](const MapGraph::HostNode& host) { return !mainApp.contains(host.id); });
  const std::size_t allHosts = hosts.size();
  keepBusiest(hosts, hostLimit);
  std::unordered_map<std::string, bool> hostKept;
  for (const MapGraph::HostNode& host : hosts) hostKept.emplace(host.id, true);
  std::erase_if(edges, [&](const MapGraph::Edge& edge) {
    return !appOrder.contains(edge.appId) || !hostKept.contains(edge.hostId);
  });
  for (MapGraph::AppNode& app : apps) app.name = displayNameFromPath(app.identity);
  graph.apps = std::move(apps);
  graph.hosts = std::move(hosts);
  graph.edges = std::move(edges);
  graph.regions.clear();
  for (const MapGraph::HostNode& host : graph.hosts) graph.regions.push_back({1 + host.collapsedDomains});
  if (allHosts > graph.hosts.size()) graph.regions.push_back({static_cast<int>(allHosts - graph.hosts.size())});

  // The layout: programs evenly on the inner ring from the top, servers on the outer ring in the
  // order of the programs they belong to, so links stay short.
  layout = {};
  layout.center = {size.width / 2, size.height / 2};
  const double radius = std::min(size.width, size.height) / 2;
  layout.hostRadius = std::max(0.0, radius - 14);
  layout.appRadius = layout.hostRadius * 0.5;
  const double top = -std::numbers::pi / 2;
  for (std::size_t at = 0; at < graph.apps.size(); ++at) {
    const double angle = top + 2 * std::numbers::pi * static_cast<double>(at) / static_cast<double>(graph.apps.size());
    layout.positions[graph.apps[at].id] = onCircle(layout.center, layout.appRadius, angle);
  }
  std::vector<const MapGraph::HostNode*> ring;
  for (const MapGraph::HostNode& host : graph.hosts) ring.push_back(&host);
  std::ranges::stable_sort(ring, [&](const MapGraph::HostNode* a, const MapGraph::HostNode* b) {
    return mainApp.at(a->id).first < mainApp.at(b->id).first;
  });
  // Start half a step before the first program's angle, so its servers straddle it.
  const double hostStep = ring.empty() ? 0 : 2 * std::numbers::pi / static_cast<double>(ring.size());
  const double firstAppShare =
      graph.apps.empty() ? 0 : static_cast<double>(std::ranges::count_if(ring, [&](const auto* host) {
        return mainApp.at(host->id).first == 0;
      }));
  for (std::size_t at = 0; at < ring.size(); ++at) {
    const double angle = top + hostStep * (static_cast<double>(at) + 0.5 - firstAppShare / 2);
    layout.positions[ring[at]->id] = onCircle(layout.center, layout.hostRadius, angle);
  }

  // Displayed positions and births: a new node fades in from a little inside its place while the
  // map moves, and appears in place when it does not; gone nodes go.
  std::erase_if(displayed, [&](const auto& entry) { return !layout.positions.contains(entry.first); });
  std::erase_if(births, [&](const auto& entry) { return !layout.positions.contains(entry.first); });
  for (const auto& [id, place] : layout.positions) {
    if (!animated) {
      displayed[id] = place;
      continue;
    }
    if (!displayed.contains(id)) {
      displayed[id] = {layout.center.x + (place.x - layout.center.x) * 0.8,
                       layout.center.y + (place.y - layout.center.y) * 0.8};
      births[id] = now;
    }
  }

  // Connections logged since the last rebuild travel as dots; the first rebuild has none.
  if (!events.empty()) {
    if (newestSeen_ && animated) {
      for (std::size_t at = 0; at < events.size() && at < 20 && events[at].id != *newestSeen_; ++at) {
        const FlowEvent& event = events[at];
        const std::string appId = storageKey(event.app);
        const std::string hostId = mapHostId(event.remote);
        if (!layout.positions.contains(appId) || !layout.positions.contains(hostId)) continue;
        flows.push_back({appId, hostId, event.verdict, now, flowSeconds});
        if (event.verdict == Verdict::deny) lastDeny = now;
        if (event.verdict == Verdict::allow) lastAllow = now;
      }
    }
    newestSeen_ = events.front().id;
  }
  ratePerMinute = static_cast<int>(
      std::ranges::count_if(events, [&](const FlowEvent& event) { return event.date.sinceReference >= now - 60; }));

  pendingLinks.clear();
  for (const PromptRequest& request : pending) {
    PendingLink link{storageKey(request.event.app), mapHostId(request.event.remote)};
    if (layout.positions.contains(link.appId) && layout.positions.contains(link.hostId)) {
      pendingLinks.push_back(std::move(link));
    }
  }
}

void MapScene::step(double now) {
  const double dt = lastStep_ ? std::clamp(now - *lastStep_, 0.0, 0.1) : 1.0 / 60;
  lastStep_ = now;
  const double fraction = 1 - std::exp(-9 * dt);
  for (auto& [id, shown] : displayed) {
    auto target = layout.positions.find(id);
    if (target == layout.positions.end()) continue;
    const MapPoint goal = target->second;
    if (std::abs(goal.x - shown.x) < 0.05 && std::abs(goal.y - shown.y) < 0.05) {
      shown = goal;
      continue;
    }
    shown.x += (goal.x - shown.x) * fraction;
    shown.y += (goal.y - shown.y) * fraction;
  }
  std::erase_if(flows, [&](const LiveFlow& flow) { return now - flow.start > flow.duration + 0.5; });
}

bool MapScene::isMoving(double now) const {
  for (const auto& [id, shown] : displayed) {
    auto target = layout.positions.find(id);
    if (target != layout.positions.end() && !(target->second == shown)) return true;
  }
  return std::ranges::any_of(births, [&](const auto& entry) { return now - entry.second < birthSeconds; });
}

std::optional<MapPoint> MapScene::position(const std::string& id) const {
  if (id == computerId) return layout.center;
  if (auto found = displayed.find(id); found != displayed.end()) return found->second;
  return std::nullopt;
}

double MapScene::birthProgress(const std::string& id, double now) const {
  auto found = births.find(id);
  if (found == births.end()) return 1;
  return std::clamp((now - found->second) / birthSeconds, 0.0, 1.0);
}

std::string MapScene::summary() const {
  if (graph.apps.empty()) return "No connections yet.";
  int servers = 0, blocked = 0;
  for (const MapGraph::RegionGroup& region : graph.regions) servers += region.domains;
  for (const MapGraph::AppNode& app : graph.apps) blocked += app.denied;
  return std::to_string(graph.apps.size()) + " apps talking to " + std::to_string(servers) + " servers, " +
         std::to_string(blocked) + " connections blocked.";
}

}  // namespace corvane
