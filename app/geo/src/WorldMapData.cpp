#include "corvane/app/geo/WorldMapData.hpp"

#include <algorithm>
#include <unordered_map>

#include "corvane/shared/ruletools/DisplayWording.hpp"
#include "corvane/shared/ruletools/RegistrableDomain.hpp"

namespace corvane {
namespace {

// FNV-1a: a stable bend per destination, the same on every rebuild and run.
double bendOf(const std::string& id) {
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : id) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return static_cast<double>(hash % 2001) / 1000.0 - 1.0;
}

}  // namespace

std::string MapPlace::label() const {
  if (approximate) return std::string(displayName(region)) + ", approximate";
  if (city && country) return *city + ", " + *country;
  if (country) return *country;
  return std::string(displayName(region));
}

GeoCoord MapPlace::regionAnchor(GeoRegion region) {
  switch (region) {
    case GeoRegion::northAmerica: return {-98, 39};
    case GeoRegion::europe: return {10, 50};
    case GeoRegion::asiaPacific: return {105, 25};
    case GeoRegion::latinAmerica: return {-58, -15};
    case GeoRegion::africa: return {20, 5};
    case GeoRegion::local:
    case GeoRegion::unknown: return {0, 0};
  }
  return {0, 0};
}

Verdict MapDestination::verdict() const {
  if (denied > allowed + asked) return Verdict::deny;
  if (asked > 0 && asked >= allowed) return Verdict::ask;
  if (allowed == 0 && denied > 0) return Verdict::deny;
  return Verdict::allow;
}

WorldMapData WorldMapData::build(std::span<const FlowEvent> events, const Lookup& lookup, std::size_t limit,
                                 const std::unordered_set<std::string>& pending, const DesktopEntryIndex* entries) {
  std::vector<MapDestination> all;
  std::unordered_map<std::string, std::size_t> at;
  std::unordered_map<std::string, std::optional<MapPlace>> placeOf;  // by address: one lookup each
  for (const FlowEvent& event : events) {
    const std::string& address = event.remote.address;
    auto [known, fresh] = placeOf.try_emplace(address);
    if (fresh) {
      const GeoRegion region = geoRegion(address);
      if (region != GeoRegion::local) {
        if (auto point = lookup ? lookup(address) : std::nullopt) {
          known->second = MapPlace{.coord = {point->longitude, point->latitude},
                                   .city = point->city,
                                   .country = point->country.empty() ? std::nullopt : std::optional(point->country),
                                   .region = region};
        } else if (region != GeoRegion::unknown) {
          known->second = MapPlace{.coord = MapPlace::regionAnchor(region), .approximate = true, .region = region};
        }
      }
    }
    if (!known->second) continue;
    const MapPlace& place = *known->second;
    const std::string id = registrableDomain(address, event.remote.hostname);
    auto [slot, made] = at.try_emplace(id, all.size());
    if (made) {
      const bool named = event.remote.hostname && !event.remote.hostname->empty();
      all.push_back({.id = id,
                     .host = named ? *event.remote.hostname : address,
                     .address = address,
                     .app = event.app,
                     .lastSeen = event.date.sinceReference,
                     .place = place,
                     .bend = bendOf(id)});
    }
    MapDestination& destination = all[slot->second];
    // A precise place found in an older flow beats the newest flow's rough one.
    if (destination.place.approximate && !place.approximate) destination.place = place;
    switch (event.verdict) {
      case Verdict::allow: ++destination.allowed; break;
      case Verdict::ask: ++destination.asked; break;
      case Verdict::deny: ++destination.denied; break;
    }
    destination.lastSeen = std::max(destination.lastSeen, event.date.sinceReference);
    const std::string name = displayNameFromPath(event.app, entries);
    if (std::ranges::find(destination.apps, name) == destination.apps.end()) destination.apps.push_back(name);
    if (std::ranges::find(destination.ports, event.remote.port) == destination.ports.end()) {
      destination.ports.push_back(event.remote.port);
    }
  }
  std::ranges::sort(all, [&](const MapDestination& a, const MapDestination& b) {
    const bool pendingA = pending.contains(a.id), pendingB = pending.contains(b.id);
    if (pendingA != pendingB) return pendingA;
    if (a.total() != b.total()) return a.total() > b.total();
    return a.id < b.id;
  });
  WorldMapData data;
  if (all.size() > limit) {
    data.omitted = static_cast<int>(all.size() - limit);
    all.resize(limit);
  }
  for (MapDestination& destination : all) {
    std::ranges::sort(destination.ports);
    data.counts.allow += destination.allowed;
    data.counts.ask += destination.asked;
    data.counts.deny += destination.denied;
    if (destination.place.approximate) ++data.approximateCount;
  }
  // Destinations at one point (a country's centre, a region's) share their arcs' ends: their bends
  // are spread evenly over the whole range, in the order of their own, so no two arcs lie on each
  // other however close their hashed bends fall.
  std::vector<std::size_t> order(all.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    const GeoCoord& p = all[a].place.coord;
    const GeoCoord& q = all[b].place.coord;
    if (p.lon != q.lon) return p.lon < q.lon;
    if (p.lat != q.lat) return p.lat < q.lat;
    return all[a].bend < all[b].bend;
  });
  for (std::size_t first = 0; first < order.size();) {
    std::size_t last = first + 1;
    while (last < order.size() && all[order[last]].place.coord == all[order[first]].place.coord) ++last;
    if (const std::size_t n = last - first; n > 1) {
      for (std::size_t k = 0; k < n; ++k) all[order[first + k]].bend = -1.0 + 2.0 * double(k) / double(n - 1);
    }
    first = last;
  }
  data.destinations = std::move(all);
  return data;
}

const MapDestination* WorldMapData::destination(const std::string& id) const {
  auto found = std::ranges::find(destinations, id, &MapDestination::id);
  return found == destinations.end() ? nullptr : &*found;
}

}  // namespace corvane
