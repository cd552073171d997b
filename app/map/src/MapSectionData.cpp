#include "corvane/app/map/MapSectionData.hpp"

#include <algorithm>

#include "corvane/platform/helpers/DecimalPointFormat.hpp"
#include "corvane/shared/ruletools/RegistrableDomain.hpp"

namespace corvane::mapsection {

std::set<std::string> pendingKeys(std::span<const PromptRequest> pending) {
  std::set<std::string> keys;
  for (const PromptRequest& request : pending) {
    keys.insert(registrableDomain(request.event.remote.address, request.event.remote.hostname));
  }
  return keys;
}

std::string changeToken(std::span<const FlowEvent> events, const std::set<std::string>& pending, std::size_t devices,
                        std::optional<double> lastScanSince1970) {
  std::string token = std::to_string(events.size()) + "|";
  if (!events.empty()) token += events.front().id.text();
  token += "|";
  bool first = true;
  for (const std::string& key : pending) {
    if (!first) token += ",";
    token += key;
    first = false;
  }
  token += "|" + std::to_string(devices) + "|";
  char scan[40] = "0";
  if (lastScanSince1970) formatWithDecimalPoint(scan, sizeof scan, "%.17g", *lastScanSince1970);
  token += scan;
  return token;
}

std::string listTitle(MapViewKind kind) { return isWorld(kind) ? "Destinations" : "Devices on this network"; }

std::optional<std::string> footnote(MapViewKind kind, const WorldMapData& world, int lanOmitted) {
  if (!isWorld(kind)) {
    if (lanOmitted < 1) return std::nullopt;
    return std::to_string(lanOmitted) + " more devices not shown.";
  }
  std::vector<std::string> sentences;
  if (world.approximateCount >= 1)
    sentences.push_back(std::to_string(world.approximateCount) + " placed by continent only.");
  if (world.omitted >= 1) sentences.push_back(std::to_string(world.omitted) + " quieter destinations hidden.");
  if (sentences.empty()) return std::nullopt;
  std::string text = sentences[0];
  if (sentences.size() == 2) text += " " + sentences[1];
  return text;
}

std::string tierName(GeoTier tier) {
  switch (tier) {
    case GeoTier::precise: return "Precise";
    case GeoTier::accurate: return "Accurate";
    case GeoTier::countries: return "Countries only";
  }
  return "Countries only";
}

std::string sourceLine(MapViewKind kind, const GeoState& geo, std::optional<HomeSource> placedBy) {
  if (!isWorld(kind)) return "From the network scanner, joined with this computer's flows to private addresses.";
  if (geo.placesByDatabase()) {
    std::string tier = tierName(geo.installation->tier);
    std::ranges::transform(tier, tier.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return "Places from the " + tier + " GeoIP database " + geo.installation->version +
           ", looked up on this computer. CDN and anycast addresses show where they are registered.";
  }
  std::string home = "This computer is not placed: neither its time zone nor its locale names a country.";
  if (placedBy) {
    switch (*placedBy) {
      case HomeSource::timeZone: home = "This computer sits in the country of its time zone."; break;
      case HomeSource::locale: home = "This computer sits in the country of its locale's region."; break;
      case HomeSource::demo: home = "This computer sits where demo mode places it."; break;
    }
  }
  return "Approximate: continents from the address registry. Turn on Geo Location in Settings, Modules for "
         "countries. " +
         home;
}

double frameInterval(MapAnimationMode mode, bool miniEarth) {
  const double flat = mode == MapAnimationMode::eco ? 1.0 / 12 : 1.0 / 30;
  return miniEarth ? std::max(flat, 1.0 / 20) : flat;
}

bool shouldAnimate(bool windowVisible, bool reduceMotion, MapAnimationMode mode, bool motionActive) {
  return windowVisible && !reduceMotion && (mode != MapAnimationMode::automatic || motionActive);
}

ZoomTarget zoomTarget(MapZoomPreset preset) {
  switch (preset) {
    case MapZoomPreset::world: return {1.0, {0, 0}};
    case MapZoomPreset::europe: return {4.6, {9, 53}};
    case MapZoomPreset::northAmerica: return {2.7, {-98, 41}};
  }
  return {1.0, {0, 0}};
}

bool clearsSelection(MapViewKind from, MapViewKind to) { return isWorld(from) != isWorld(to); }

std::optional<std::string> localAddress(const std::optional<std::string>& deviceInterface,
                                        std::span<const InterfaceStat> interfaces) {
  if (deviceInterface) {
    auto named = std::ranges::find(interfaces, *deviceInterface, &InterfaceStat::name);
    if (named != interfaces.end()) return named->primaryAddress();
  }
  for (const InterfaceStat& stat : interfaces) {
    const bool local = stat.kind == InterfaceKind::ethernet || stat.kind == InterfaceKind::wifi;
    if (local && stat.isUp) {
      if (auto address = stat.primaryAddress()) return address;
    }
  }
  return std::nullopt;
}

TooltipOrigin tooltipOrigin(double px, double py, double stageWidth, double stageHeight, double width, double height) {
  double x = px + 16;
  if (stageWidth < px + 16 + width) x = px - width - 14;
  x = std::max(x, 4.0);
  x = stageWidth - width - 4 >= 4 ? std::min(x, stageWidth - width - 4) : 4.0;
  double y = py + 14;
  if (stageHeight < py + 14 + height) y = py - height - 10;
  y = std::max(y, 4.0);
  y = stageHeight - height - 4 >= 4 ? std::min(y, stageHeight - height - 4) : 4.0;
  return {x, y};
}

std::string decisionLine(std::size_t connections, std::size_t servers, std::int64_t denied) {
  std::string line = std::to_string(connections) + " connections, " + std::to_string(servers) + " servers";
  if (denied > 0) line += ", " + std::to_string(denied) + " blocked";
  return line;
}

std::string_view subtitle(MapViewKind kind) {
  switch (kind) {
    case MapViewKind::flat: return "Natural Earth projection, great circle arcs";
    case MapViewKind::globe: return "Orthographic, drag to rotate";
    case MapViewKind::mini: return "Relief model, drag to rotate";
    case MapViewKind::lan: return "Devices this computer talks to";
  }
  return "";
}

}  // namespace corvane::mapsection
