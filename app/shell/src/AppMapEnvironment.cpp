#include "corvane/app/shell/AppMapEnvironment.hpp"

#include <cstdlib>

#include "corvane/app/geo/HomePlace.hpp"
#include "corvane/app/map/MapSectionModel.hpp"

namespace corvane {

AppMapEnvironment::AppMapEnvironment(Parts parts, QObject* parent) : MapEnvironment(parent), parts_(std::move(parts)) {
  GeoDatabaseManager* geo = parts_.geo;
  connect(geo, &GeoDatabaseManager::activeChanged, this, &MapEnvironment::geoChanged);
  connect(geo, &GeoDatabaseManager::installationChanged, this, &MapEnvironment::geoChanged);
  connect(geo, &GeoDatabaseManager::databaseChanged, this, &MapEnvironment::geoChanged);
}

mapsection::GeoState AppMapEnvironment::geoState() const {
  const GeoDatabaseManager& geo = *parts_.geo;
  return {.active = geo.isActive(), .installation = geo.installation(), .databaseLoaded = geo.database().has_value()};
}

std::optional<GeoIPDatabase> AppMapEnvironment::geoDatabase() const {
  const GeoDatabaseManager& geo = *parts_.geo;
  return geo.isActive() ? geo.database() : std::nullopt;
}

void AppMapEnvironment::showConnections(const std::string& text) {
  AppNavigation& navigation = *parts_.navigation;
  navigation.setConnectionsSearch(text);
  if (navigation.selectedSection() != AppSection::connections) navigation.setSelectedSection(AppSection::connections);
}

MapWorldSource AppMapEnvironment::worldSource() const {
  MapWorldSource source{.worldFile = defaultWorldFile()};
  if (const char* locale = std::getenv("LC_ALL"); locale && *locale) {
    source.home.locale = locale;
  } else if (const char* lang = std::getenv("LANG")) {
    source.home.locale = lang;
  }
  // The demo on a machine whose zone and locale name no country (UTC, C) still draws its arcs
  // from somewhere: its own home. A real install places this computer as the system says.
  if (parts_.isDemo && !homeCountryCode(source.home)) source.home.demoCountry = "DE";
  return source;
}

}  // namespace corvane
