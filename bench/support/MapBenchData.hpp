#pragma once
// The map benchmarks' destinations: `count` sites in every seventh country of the world file, with
// a mix of verdicts and arcs that bend either way.

#include <string>

#include "corvane/app/geo/WorldFile.hpp"
#include "corvane/app/geo/WorldMapData.hpp"

namespace corvane::bench {

inline WorldMapData sampleDestinations(const WorldFile& world, int count) {
  WorldMapData data;
  for (int i = 0; i < count; ++i) {
    const WorldCountry& country = world.countries[static_cast<std::size_t>(i * 7) % world.countries.size()];
    MapDestination d;
    d.id = "site" + std::to_string(i) + ".example";
    d.allowed = i % 5 == 0 ? 0 : 1 + i % 9;
    d.denied = i % 5 == 0 ? 3 : 0;
    d.asked = i % 11 == 0 ? 2 : 0;
    d.place.coord = country.centre;
    d.bend = (i % 7 - 3) / 3.0;
    data.destinations.push_back(d);
  }
  return data;
}

}  // namespace corvane::bench
