#include "corvane/app/filtercontrol/InstallPlace.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Location = InstallPlace::Location;

struct Case {
  const char* path;
  Location location;
};

void check(const std::vector<Case>& cases, const InstallPlace::Places& places) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(text(InstallPlace::classify(c.path, places)), text(c.location));
    EXPECT_EQ(InstallPlace::needsMove(c.path, places), c.location != Location::programFolders);
  }
}

TEST(InstallPlace, TheMacsPlacesClassifyAsTheApplicationShellExpects) {
  check({{"/Applications/Corvane.app", Location::programFolders},
         {"/Applications/Utilities/Corvane.app/", Location::programFolders},
         {"/Applications", Location::elsewhere},
         {"/ApplicationsOld/Corvane.app", Location::elsewhere},
         {"/Users/kim/Applications/Corvane.app", Location::elsewhere},
         {"/Applications/../Users/kim/Corvane.app", Location::elsewhere},
         {"/Users/kim/Downloads/./../Downloads/Corvane.app", Location::elsewhere},
         {"/Volumes/Corvane/Corvane.app", Location::removableMedia},
         {"/Volumes/Applications/Corvane.app", Location::removableMedia},
         {"/VolumesX/Corvane.app", Location::elsewhere},
         {"/private/var/folders/x/AppTranslocation/1F2E/d/Corvane.app", Location::temporaryMount},
         {"/Applications/AppTranslocation/Corvane.app", Location::temporaryMount},
         {"Applications/Corvane.app", Location::elsewhere},
         {"", Location::elsewhere}},
        InstallPlace::Places::ofMac());
}

TEST(InstallPlace, ThisMachinesPlacesAreWherePackagesInstallPrograms) {
  check({{"/usr/bin", Location::programFolders},
         {"/usr/lib/corvane/", Location::programFolders},
         {"/opt/corvane/bin", Location::programFolders},
         {"/usr/../home/kim/bin", Location::elsewhere},
         {"/home/kim/corvane/build-app/app", Location::elsewhere},
         {"/usrx/bin", Location::elsewhere},
         {"/media/kim/USB/corvane", Location::removableMedia},
         {"/run/media/kim/USB/corvane", Location::removableMedia},
         {"/mnt/share/corvane", Location::removableMedia},
         {"/tmp/.mount_CorvaXyZ/usr/bin", Location::temporaryMount}},
        InstallPlace::Places::thisSystem());
}

TEST(InstallPlace, TheProgramFolderIsTheExecutablesFolder) {
  EXPECT_EQ(InstallPlace::programFolder("/usr/bin/corvane"), "/usr/bin");
  EXPECT_FALSE(InstallPlace::needsMove(InstallPlace::programFolder("/opt/corvane/bin/corvane")));
}

}  // namespace
}  // namespace corvane
