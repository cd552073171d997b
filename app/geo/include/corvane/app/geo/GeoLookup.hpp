#pragma once
// The world map's address look-up: the GeoIP data's country of an address, placed at that
// country's centre from the world file. Any thread; the database and world file outlive it.

#include "corvane/app/geo/GeoIPDatabase.hpp"
#include "corvane/app/geo/WorldFile.hpp"
#include "corvane/app/geo/WorldMapData.hpp"

namespace corvane {

// None for an address the data places in no country, or in one the world file does not hold.
WorldMapData::Lookup countryCentreLookup(const GeoIPDatabase& database, const WorldFile& world);

}  // namespace corvane
