#include "corvane/app/overview/MapScene.hpp"

#include <algorithm>
#include <cmath>

#include "corvane/app/connections/AppSummary.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

constexpr double staggerSeconds = 0.06;
constexpr std::size_t batchSampling = 12;
constexpr std::size_t knownLimit = 4000;
constexpr double rateWindow = 60;
constexpr double easingRate = 9;
constexpr double longestStep = 0.1;
constexpr double snapDistance = 0.05;
constexpr double lingerSeconds = 0.5;

}  // namespace

double MapScene::liveFlowSeconds(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return 1.15;
    case Verdict::deny: return 1.45;
    case Verdict::ask: return 1.6;
  }
  return 1.15;
}

std::size_t MapScene::fullHostsPerRegion(double height) {
  const double perHost = std::floor(std::max(0.0, height) / 44);
  return static_cast<std::size_t>(std::clamp(perHost, 8.0, 18.0));
}

std::optional<std::string> MapScene::targetHost(const RemoteEndpoint& remote) const {
  std::string own = MapGraph::hostID(remote);
  if (layout.positions.contains(own)) return own;
  std::string overflow = MapGraph::overflowHostID(remote);
  if (layout.positions.contains(overflow)) return overflow;
  return std::nullopt;
}

void MapScene::update(std::span<const FlowEvent> events, std::span<const PromptRequest> pending, MapStyle style,
                      bool animate, MapSize size, double now) {
  Signature current{.count = events.size(), .size = size, .style = style};
  if (!events.empty()) current.newest = events.front().id;
  for (const PromptRequest& request : pending) current.pending.push_back(request.id);
  if (!signature || *signature != current) {
    signature = std::move(current);
    rebuild(events, pending, style, animate, size, now);
  }
  step(now);
}

void MapScene::rebuild(std::span<const FlowEvent> events, std::span<const PromptRequest> pending, MapStyle style,
                       bool animate, MapSize size, double now) {
  ++revision;
  std::unordered_set<std::string> pinned;
  for (const PromptRequest& request : pending) pinned.insert(MapGraph::hostID(request.event.remote));
  const bool full = style == MapStyle::full;
  graph = MapGraph::build(events, full ? fullApps : ambientApps,
                          full ? fullHostsPerRegion(size.height) : ambientHostsPerRegion, pinned);
  // The display name may read the disk: once per kept program and rebuild.
  for (MapGraph::AppNode& app : graph.apps) app.name = displayNameFromPath(app.identity, programEntries);
  // Places in a drawing without area (before the view has its size) are not worth gliding from.
  const bool hadNoArea = !(layout.size.width > 0 && layout.size.height > 0);
  layout = MapLayout::build(graph, style, size);

  // Counting stops at the first flow a minute old, so a late entry further down is not counted.
  ratePerMinute = 0;
  for (const FlowEvent& event : events) {
    if (!(now - event.date.sinceReference < rateWindow)) break;
    ++ratePerMinute;
  }

  std::vector<const FlowEvent*> batch;  // newest first
  for (const FlowEvent& event : events) {
    if (known_.contains(event.id)) break;
    batch.push_back(&event);
  }
  for (const FlowEvent* event : batch) known_.insert(event->id);
  if (known_.size() > knownLimit) {
    known_.clear();
    for (const FlowEvent& event : events) known_.insert(event.id);
  }
  if (primed_) {
    // A burst is sampled, so one rebuild adds at most 23 dots.
    const std::size_t stride = batch.size() < batchSampling ? 1 : batch.size() / batchSampling;
    for (std::size_t offset = 0; offset < batch.size(); offset += stride) {
      const FlowEvent& event = *batch[batch.size() - 1 - offset];
      const auto host = targetHost(event.remote);
      if (!host) continue;
      double& last =
          event.verdict == Verdict::allow ? lastAllow : (event.verdict == Verdict::deny ? lastDeny : lastAsk);
      last = std::max(last, now);
      lastFlowAt = now;
      if (!animate) continue;
      flows.push_back({.id = event.id,
                       .appId = storageKey(event.app),
                       .hostId = *host,
                       .verdict = event.verdict,
                       .start = now + static_cast<double>(offset) * staggerSeconds,
                       .duration = liveFlowSeconds(event.verdict)});
    }
    if (flows.size() > maxLiveFlows) flows.erase(flows.begin(), flows.end() - maxLiveFlows);
  }
  // The first rebuild only records the log's history: its flows are not new.
  primed_ = true;

  pendingLinks.clear();
  for (const PromptRequest& request : pending) {
    if (auto host = targetHost(request.event.remote)) {
      pendingLinks.push_back({.id = request.id, .appId = storageKey(request.event.app), .hostId = std::move(*host)});
    }
  }

  // New nodes appear in place and fade in, unless the map stands still; nodes that stay glide to
  // their new places.
  for (const auto& [id, place] : layout.positions) {
    auto [shown, isNew] = displayed.try_emplace(id, place);
    if (isNew && animate) births[id] = now;
    // A still map (reduced motion, a hidden window) steps only when its data changes: it would
    // never finish a glide.
    if (hadNoArea || !animate) shown->second = place;
  }
  std::erase_if(displayed, [&](const auto& entry) { return !layout.positions.contains(entry.first); });
  std::erase_if(births, [&](const auto& entry) { return !layout.positions.contains(entry.first); });
}

void MapScene::step(double now) {
  // A clock that went back moves nothing.
  const double dt = std::max(0.0, now - lastStep_);
  double k = dt < longestStep ? 1 - std::exp(-easingRate * dt) : 1 - std::exp(-easingRate * longestStep);
  // The first step eases as if a sixtieth of a second had passed.
  if (lastStep_ == 0) k = 1 - std::exp(-easingRate / 60);
  lastStep_ = now;
  for (const auto& [id, target] : layout.positions) {
    auto shown = displayed.find(id);
    if (shown == displayed.end()) continue;
    MapPoint& p = shown->second;
    if (std::abs(target.x - p.x) < snapDistance && std::abs(target.y - p.y) < snapDistance) {
      p = target;
      continue;
    }
    p.x += (target.x - p.x) * k;
    p.y += (target.y - p.y) * k;
  }
  std::erase_if(flows, [&](const LiveFlow& flow) { return now - flow.start > flow.duration + lingerSeconds; });
}

bool MapScene::isMoving(double now) const {
  for (const auto& [id, target] : layout.positions) {
    auto shown = displayed.find(id);
    if (shown != displayed.end() && !(shown->second == target)) return true;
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
