#pragma once
// Where this computer is on the map: the country of the system's time zone (the zone says where
// the computer is), else the territory of the user's locale; placed at the country's centre and
// named in English. Reads a few system files; any thread.

#include <filesystem>
#include <optional>
#include <string>

#include "corvane/app/geo/GeoCoord.hpp"
#include "corvane/app/geo/WorldFile.hpp"

namespace corvane {

struct HomePlace {
  std::string code, name;
  GeoCoord coord;
  bool operator==(const HomePlace&) const = default;
};

struct HomeSources {
  std::filesystem::path localtime = "/etc/localtime";  // a link into the zone files
  std::filesystem::path timezone = "/etc/timezone";    // Debian's zone name, when the link says none
  std::filesystem::path zoneTab = "/usr/share/zoneinfo/zone.tab";
  std::string locale;  // "de_DE.UTF-8"; the territory after "_"
};

// The ISO code of the country the time zone lies in, else the locale's territory; none when
// neither says (a zone such as UTC, the C locale).
std::optional<std::string> homeCountryCode(const HomeSources& sources);

// The country's English name ("Germany"; the code when none is known).
std::string countryName(const std::string& code);

// The home place for a country the world file holds.
std::optional<HomePlace> homePlace(const std::string& code, const WorldFile& world);

}  // namespace corvane
