#pragma once
// Where this computer is on the map: the country of the system's time zone (the zone says where
// the computer is), else the territory of the user's locale; placed at the country's centre and
// named in English. Reads a few system files; any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "corvane/app/geo/GeoCoord.hpp"
#include "corvane/app/geo/WorldFile.hpp"

namespace corvane {

// What placed this computer: its time zone, its locale's territory, or demo mode's own place.
enum class HomeSource : std::uint8_t { timeZone, locale, demo };

struct HomePlace {
  std::string code, name;
  GeoCoord coord;
  HomeSource source = HomeSource::timeZone;
  bool operator==(const HomePlace&) const = default;
};

struct HomeSources {
  std::filesystem::path localtime = "/etc/localtime";  // a link into the zone files
  std::filesystem::path timezone = "/etc/timezone";    // Debian's zone name, when the link says none
  std::filesystem::path zoneTab = "/usr/share/zoneinfo/zone.tab";
  std::string locale;  // "de_DE.UTF-8"; the territory after "_"
  // Demo mode's country, used only when neither the zone nor the locale names one.
  std::optional<std::string> demoCountry;
};

struct HomeCountry {
  std::string code;
  HomeSource source = HomeSource::timeZone;
  bool operator==(const HomeCountry&) const = default;
};

// The ISO code of the country the time zone lies in, else the locale's territory, else demo
// mode's country, with what said it; none when nothing says (a zone such as UTC, the C locale).
std::optional<HomeCountry> homeCountry(const HomeSources& sources);
// The code alone.
std::optional<std::string> homeCountryCode(const HomeSources& sources);

// The country's English name ("Germany"; the code when none is known).
std::string countryName(const std::string& code);

// The home place for a country the world file holds, placed by `source`.
std::optional<HomePlace> homePlace(const std::string& code, const WorldFile& world,
                                   HomeSource source = HomeSource::timeZone);

}  // namespace corvane
