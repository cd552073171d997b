#pragma once
// What the world map shows: the remote destinations of the recent flows, one per registrable
// domain, each placed in its country by the GeoIP data or, without it, roughly in its region.
// Pure values; built on the caller's thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "corvane/app/geo/GeoCoord.hpp"
#include "corvane/app/geo/GeoRegion.hpp"
#include "corvane/app/geo/VerdictCounts.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

class DesktopEntryIndex;

// What the address database says of an address's range.
struct GeoPoint {
  double latitude = 0, longitude = 0;
  std::optional<std::string> city, region;
  std::string country;  // its ISO code
  bool operator==(const GeoPoint&) const = default;
};

struct MapPlace {
  GeoCoord coord;
  std::optional<std::string> city, country;
  bool approximate = false;  // placed by region, not by the database
  GeoRegion region = GeoRegion::unknown;
  bool operator==(const MapPlace&) const = default;

  // "Europe, approximate", "Berlin, DE", "DE", else the region's name.
  std::string label() const;
  // Where a region's destinations go without the database: a point inside its land.
  static GeoCoord regionAnchor(GeoRegion region);
};

struct MapDestination {
  std::string id;                 // its registrable domain: unique within the data
  std::string host, address;      // of its latest flow
  AppIdentity app;                // of its latest flow
  std::vector<std::string> apps;  // the programs' names, first seen first
  int allowed = 0, asked = 0, denied = 0;
  double lastSeen = 0;               // seconds since the reference date
  std::vector<std::uint16_t> ports;  // ascending
  MapPlace place;
  double bend = 0;  // -1 to 1: how its arc curves, fixed per id so arcs do not lie on each other
  bool operator==(const MapDestination&) const = default;

  Verdict verdict() const;
  int total() const { return allowed + asked + denied; }
};

struct WorldMapData {
  using Lookup = std::function<std::optional<GeoPoint>(const std::string& address)>;

  std::vector<MapDestination> destinations;
  VerdictCounts counts;  // over the kept destinations' flows
  int omitted = 0;
  int approximateCount = 0;
  bool operator==(const WorldMapData&) const = default;

  // `events` newest first. Flows to the local network, and flows neither the lookup nor their
  // region places, are left out; destinations with a waiting prompt come first, then the busiest.
  // `entries`: the desktop's program entries that name the programs; none: their paths alone.
  static WorldMapData build(std::span<const FlowEvent> events, const Lookup& lookup, std::size_t limit,
                            const std::unordered_set<std::string>& pending, const DesktopEntryIndex* entries);
  const MapDestination* destination(const std::string& id) const;
};

}  // namespace corvane
