#pragma once
// The world region of a remote address, decided by the address alone from the registries'
// allocations (no database): the maps group their destinations by it. Pure; any thread.

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane {

// Declaration order is the maps' region order everywhere.
enum class GeoRegion : std::uint8_t { northAmerica, europe, asiaPacific, latinAmerica, africa, local, unknown };

inline constexpr std::array<GeoRegion, 7> allGeoRegions{
    GeoRegion::northAmerica, GeoRegion::europe, GeoRegion::asiaPacific, GeoRegion::latinAmerica,
    GeoRegion::africa,       GeoRegion::local,  GeoRegion::unknown};

// "northAmerica", "europe", ...: the case names, as ids are built from them.
std::string_view rawValue(GeoRegion region);
// "North America", "Europe", "Asia Pacific", "Latin America", "Africa", "Local network", "Unknown".
std::string_view displayName(GeoRegion region);

// Never fails: a text that does not read as an address is `unknown`.
GeoRegion geoRegion(std::string_view address);

}  // namespace corvane
