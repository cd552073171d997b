// The Geo Location module's manager over Debian's geoip-database: switched on it opens the files
// and reads the package's record, switched off it lets them go, and removing the module empties
// only the application's own folder, never the package's.

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.hpp"
#include "corvane/app/modules/GeoDatabaseManager.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

TEST(GeoDatabaseManager, SwitchedOnItOpensThePackagedDatabaseAndReadsItsDate) {
  const GeoIPPaths system;
  if (!fs::exists(system.v4) || !fs::exists(system.v6)) GTEST_SKIP() << "geoip-database is not installed";
  TempFolder folder;
  std::ofstream(folder / "status") << "Package: geoip-database\nStatus: install ok installed\n"
                                      "Version: 20230203+really20191224-0+deb12u1\n";
  GeoDatabaseManager geo(folder / "GeoIP", {.paths = system, .dpkgStatus = folder / "status"});
  EXPECT_FALSE(geo.database());
  geo.setActive(true);
  ASSERT_TRUE(geo.database()) << geo.problem().value_or("");
  EXPECT_EQ(geo.database()->country("81.169.145.150"), "DE");
  EXPECT_EQ(geo.installation(), (GeoInstallation{.tier = GeoTier::countries, .version = "2019-12-24"}));
  geo.setActive(false);
  EXPECT_FALSE(geo.database());
}

TEST(GeoDatabaseManager, MissingFilesLeaveNoDatabaseAndASentenceNamingThePackage) {
  TempFolder folder;
  GeoDatabaseManager geo(folder / "GeoIP", {.paths = {.v4 = folder / "GeoIP.dat", .v6 = folder / "GeoIPv6.dat"},
                                            .dpkgStatus = folder / "status"});
  geo.setActive(true);
  EXPECT_FALSE(geo.database());
  ASSERT_TRUE(geo.problem());
  EXPECT_NE(geo.problem()->find("geoip-database"), std::string::npos) << *geo.problem();
  EXPECT_EQ(geo.installation(), std::nullopt);
}

TEST(GeoDatabaseManager, RemovingTheDatabaseNeverTouchesThePackagesFolder) {
  TempFolder folder;
  const fs::path package = folder / "usr/share/GeoIP";
  fs::create_directories(package);
  std::ofstream(package / "GeoIP.dat") << "data";
  const GeoSources sources{.paths = {.v4 = package / "GeoIP.dat", .v6 = package / "GeoIPv6.dat"}};
  for (const fs::path& refused : {package, folder / "usr/share", package / "."}) {
    GeoDatabaseManager(refused, sources).removeDatabase(refused);
    EXPECT_TRUE(fs::exists(package / "GeoIP.dat")) << refused;
  }
  const fs::path own = folder / "group/GeoIP";
  fs::create_directories(own);
  std::ofstream(own / "city.mmdb") << "data";
  GeoDatabaseManager(own, sources).removeDatabase(own);
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(fs::exists(package / "GeoIP.dat"));
}

}  // namespace
}  // namespace corvane
