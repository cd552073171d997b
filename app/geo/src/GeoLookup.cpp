#include "corvane/app/geo/GeoLookup.hpp"

namespace corvane {

WorldMapData::Lookup countryCentreLookup(const GeoIPDatabase& database, const WorldFile& world) {
  return [&database, &world](const std::string& address) -> std::optional<GeoPoint> {
    const auto code = database.country(address);
    if (!code) return std::nullopt;
    const WorldCountry* country = world.country(*code);
    if (country == nullptr) return std::nullopt;
    return GeoPoint{.latitude = country->centre.lat, .longitude = country->centre.lon, .country = *code};
  };
}

}  // namespace corvane
