// Debian's GeoIP data through our reader: known allocations in their countries, the markers that
// name no country, and the sentences for a missing or damaged file.

#include "corvane/app/geo/GeoIPDatabase.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.hpp"
#include "corvane/app/geo/GeoLookup.hpp"

namespace corvane {
namespace {

using testing::TempFolder;

TEST(GeoIPDatabase, ThePackagedDataPlacesKnownAllocationsInTheirCountries) {
  const GeoIPPaths paths;
  if (!std::filesystem::exists(paths.v4) || !std::filesystem::exists(paths.v6)) {
    GTEST_SKIP() << "Debian's geoip-database is not installed (scripts/bootstrap installs it)";
  }
  const auto database = GeoIPDatabase::open(paths);
  ASSERT_TRUE(database) << database.error();
  struct Case {
    const char* address;
    std::optional<std::string> country;
  };
  const Case cases[] = {
      {"8.8.8.8", "US"},                               // Google's resolver
      {"193.0.6.139", "NL"},                           // the RIPE NCC, Amsterdam
      {"81.169.145.150", "DE"},                        // Strato, Berlin
      {"133.1.1.1", "JP"},                             // Osaka University
      {"200.160.2.3", "BR"},                           // NIC.br
      {"137.158.1.1", "ZA"},                           // the University of Cape Town
      {"2001:638:4:0:250:56ff:fe8a:1", "DE"},          // the German research network
      {"2001:200:dff:fff1:216:3eff:feb1:44d7", "JP"},  // WIDE
      {"2001:4860:4860::8888", "US"},
      {"10.0.0.1", std::nullopt},  // private space is in no country
      {"127.0.0.1", std::nullopt},
      {"::1", std::nullopt},
      {"example.com", std::nullopt},  // never looked up by name
      {"", std::nullopt},
      {"8.8.8.8 ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(database->country(c.address), c.country) << c.address;
}

TEST(GeoIPDatabase, AMissingOrDamagedFileIsASentenceNamingThePackage) {
  TempFolder folder;
  const std::filesystem::path damaged = folder.path() / "GeoIP.dat";
  std::ofstream(damaged) << std::string(4096, 'x');
  // A real file cut short loses its structure marker.
  const std::filesystem::path cut = folder.path() / "cut.dat";
  if (std::filesystem::exists(GeoIPPaths{}.v4)) {
    std::filesystem::copy_file(GeoIPPaths{}.v4, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
  }
  const GeoIPPaths cases[] = {
      {folder.path() / "absent.dat", folder.path() / "absent6.dat"},
      {damaged, folder.path() / "absent6.dat"},
      {cut, folder.path() / "absent6.dat"},
      {folder.path(), folder.path()},  // a folder is not a database
  };
  for (const GeoIPPaths& paths : cases) {
    const auto database = GeoIPDatabase::open(paths);
    ASSERT_FALSE(database) << paths.v4;
    EXPECT_NE(database.error().find("Install the package geoip-database"), std::string::npos) << database.error();
    EXPECT_NE(database.error().find(paths.v4.string()), std::string::npos) << database.error();
  }
  // The IPv4 file in the IPv6 place is the wrong edition.
  const GeoIPPaths swapped{GeoIPPaths{}.v4, GeoIPPaths{}.v4};
  if (std::filesystem::exists(swapped.v4)) {
    const auto database = GeoIPDatabase::open(swapped);
    ASSERT_FALSE(database);
    EXPECT_NE(database.error().find(swapped.v6.string()), std::string::npos);
  }
}

TEST(GeoIPDatabase, TheVersionIsTheDataDate) {
  const char* cases[][2] = {
      {"20230203+really20191224-0+deb12u1", "2019-12-24"},
      {"20191224-1", "2019-12-24"},
      {"20230203+reallyX-1", "2023-02-03"},
      {"1.6.12", "1.6.12"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(geoIPDataVersion(c[0]), c[1]) << c[0];
}

TEST(GeoIPDatabase, TheInstallationComesFromDpkg) {
  TempFolder folder;
  const std::filesystem::path status = folder.path() / "status";
  std::ofstream(status) << "Package: geoip-database\nStatus: install ok installed\n"
                           "Version: 20230203+really20191224-0+deb12u1\n\n"
                           "Package: other\nStatus: install ok installed\nVersion: 1\n";
  EXPECT_EQ(debianGeoInstallation(status), (GeoInstallation{.tier = GeoTier::countries, .version = "2019-12-24"}));
  std::ofstream(status) << "Package: geoip-database\nStatus: deinstall ok config-files\nVersion: 20191224-1\n";
  EXPECT_EQ(debianGeoInstallation(status), std::nullopt);
  EXPECT_EQ(debianGeoInstallation(folder.path() / "missing"), std::nullopt);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(GeoLookup, AnAddressIsPlacedAtItsCountrysCentre) {
  const auto database = GeoIPDatabase::open({});
  if (!database) GTEST_SKIP() << database.error();
  const auto world = readWorldFile(CORVANE_BUILT_WORLD_FILE);
  ASSERT_TRUE(world) << world.error();
  const WorldMapData::Lookup lookup = countryCentreLookup(*database, *world);
  const auto berlin = lookup("81.169.145.150");
  ASSERT_TRUE(berlin);
  EXPECT_EQ(berlin->country, "DE");
  EXPECT_EQ(berlin->longitude, world->country("DE")->centre.lon);
  EXPECT_EQ(berlin->latitude, world->country("DE")->centre.lat);
  EXPECT_EQ(lookup("2001:200:dff:fff1:216:3eff:feb1:44d7")->country, "JP");
  EXPECT_EQ(lookup("10.0.0.1"), std::nullopt);
  // Placed so, a flow's destination is precise and labelled by its country.
  const FlowEvent event{.id = Uuid::random(), .remote = {.address = "81.169.145.150", .hostname = "www.strato.de"}};
  const std::vector<FlowEvent> events = {event};
  const WorldMapData data = WorldMapData::build(events, lookup, 60, {}, nullptr);
  ASSERT_EQ(data.destinations.size(), 1u);
  EXPECT_EQ(data.destinations[0].place.label(), "DE");
  EXPECT_EQ(data.approximateCount, 0);
}

}  // namespace
}  // namespace corvane
