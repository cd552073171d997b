#include "corvane/app/filtercontrol/InstallMover.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Location = InstallMover::Location;

struct Case {
  const char* path;
  Location location;
};

void check(const std::vector<Case>& cases, const InstallMover::Places& places) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(text(InstallMover::classify(c.path, places)), text(c.location));
    EXPECT_EQ(InstallMover::needsMove(c.path, places), c.location != Location::insideApplications);
  }
}

TEST(InstallMover, TheMacsPlacesClassifyAsTheApplicationShellExpects) {
  check({{"/Applications/Corvane.app", Location::insideApplications},
         {"/Applications/Utilities/Corvane.app/", Location::insideApplications},
         {"/Applications", Location::elsewhere},
         {"/ApplicationsOld/Corvane.app", Location::elsewhere},
         {"/Users/kim/Applications/Corvane.app", Location::elsewhere},
         {"/Applications/../Users/kim/Corvane.app", Location::elsewhere},
         {"/Users/kim/Downloads/./../Downloads/Corvane.app", Location::elsewhere},
         {"/Volumes/Corvane/Corvane.app", Location::mountedVolume},
         {"/Volumes/Applications/Corvane.app", Location::mountedVolume},
         {"/VolumesX/Corvane.app", Location::elsewhere},
         {"/private/var/folders/x/AppTranslocation/1F2E/d/Corvane.app", Location::translocated},
         {"/Applications/AppTranslocation/Corvane.app", Location::translocated},
         {"Applications/Corvane.app", Location::elsewhere},
         {"", Location::elsewhere}},
        InstallMover::Places::ofMac());
}

TEST(InstallMover, ThisMachinesPlacesAreWherePackagesInstallPrograms) {
  check({{"/usr/bin", Location::insideApplications},
         {"/usr/lib/corvane/", Location::insideApplications},
         {"/opt/corvane/bin", Location::insideApplications},
         {"/usr/../home/kim/bin", Location::elsewhere},
         {"/home/kim/corvane/build-app/app", Location::elsewhere},
         {"/usrx/bin", Location::elsewhere},
         {"/media/kim/USB/corvane", Location::mountedVolume},
         {"/run/media/kim/USB/corvane", Location::mountedVolume},
         {"/mnt/share/corvane", Location::mountedVolume},
         {"/tmp/.mount_CorvaXyZ/usr/bin", Location::translocated}},
        InstallMover::Places::thisSystem());
}

TEST(InstallMover, TheBundlePathIsTheExecutablesFolder) {
  EXPECT_EQ(InstallMover::bundlePath("/usr/bin/corvane"), "/usr/bin");
  EXPECT_FALSE(InstallMover::needsMove(InstallMover::bundlePath("/opt/corvane/bin/corvane")));
}

}  // namespace
}  // namespace corvane
