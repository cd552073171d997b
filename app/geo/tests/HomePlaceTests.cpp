// Where this computer is: the time zone's country, else the locale's territory, named in English.

#include "corvane/app/geo/HomePlace.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.hpp"

namespace corvane {
namespace {

TEST(HomePlace, TheTimeZoneSaysWhereTheComputerIsElseTheLocale) {
  testing::TempFolder folder;
  const auto zoneTab = folder.path() / "zone.tab";
  std::ofstream(zoneTab)
      << "# comment\nDE\t+5230+01322\tEurope/Berlin\nUS\t+404251-0740023\tAmerica/New_York\tEastern\n"
         "JP\t+353916+1394441\tAsia/Tokyo\nbad line\n";
  std::filesystem::create_directories(folder.path() / "zoneinfo" / "Europe");
  const auto link = [&](const std::string& name, const std::string& target) {
    const auto path = folder.path() / name;
    std::filesystem::create_symlink(target, path);
    return path;
  };
  const auto berlin = link("berlin", (folder.path() / "zoneinfo" / "Europe" / "Berlin").string());
  const auto newYork = link("newyork", "../usr/share/zoneinfo/America/New_York");
  const auto utc = link("utc", "/usr/share/zoneinfo/Etc/UTC");
  const auto tokyoFile = folder.path() / "timezone";
  std::ofstream(tokyoFile) << "Asia/Tokyo\n";
  const auto none = folder.path() / "none";
  struct Case {
    const char* name;
    HomeSources sources;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {"the zone's link", {berlin, none, zoneTab, "fr_FR.UTF-8"}, "DE"},
      {"a relative link", {newYork, none, zoneTab, ""}, "US"},
      {"Debian's file without a link", {none, tokyoFile, zoneTab, "de_DE"}, "JP"},
      {"a zone in no country: the locale", {utc, none, zoneTab, "de_AT.UTF-8@euro"}, "AT"},
      {"no zone, a plain locale", {none, none, zoneTab, "pt_BR"}, "BR"},
      {"nothing says", {utc, none, zoneTab, "C.UTF-8"}, std::nullopt},
      {"a locale without a proper territory", {none, none, zoneTab, "en_usa.UTF-8"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(homeCountryCode(c.sources), c.code) << c.name;

  // What placed it: the zone before the locale before demo mode's own country.
  const auto demo = [](HomeSources sources) {
    sources.demoCountry = "DE";
    return sources;
  };
  struct Placed {
    const char* name;
    HomeSources sources;
    std::optional<HomeCountry> country;
  };
  const Placed placed[] = {
      {"the zone", demo({berlin, none, zoneTab, "fr_FR.UTF-8"}), HomeCountry{"DE", HomeSource::timeZone}},
      {"the locale", demo({utc, none, zoneTab, "pt_BR"}), HomeCountry{"BR", HomeSource::locale}},
      {"demo mode", demo({utc, none, zoneTab, "C.UTF-8"}), HomeCountry{"DE", HomeSource::demo}},
      {"nothing, out of demo mode", {utc, none, zoneTab, "C.UTF-8"}, std::nullopt},
  };
  for (const Placed& c : placed) EXPECT_EQ(homeCountry(c.sources), c.country) << c.name;
}

TEST(HomePlace, CountriesAreNamedInEnglishAndPlacedAtTheirCentre) {
  EXPECT_EQ(countryName("DE"), "Germany");
  EXPECT_EQ(countryName("JP"), "Japan");
  EXPECT_EQ(countryName("US"), "United States");
  EXPECT_EQ(countryName("de"), "de");
  WorldFile world;
  world.countries = {{.code = "DE", .centre = {10.5, 51.25}}};
  EXPECT_EQ(homePlace("DE", world), (HomePlace{.code = "DE", .name = "Germany", .coord = {10.5, 51.25}}));
  EXPECT_EQ(homePlace("FR", world), std::nullopt);
}

}  // namespace
}  // namespace corvane
