#include "corvane/platform/linux/DpkgDatabase.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "CodeIdentityFixture.hpp"

namespace corvane {
namespace {

using testing::CodeIdentityFixture;
using Names = std::vector<std::string>;

TEST(DpkgDatabase, FindsThePackagesListingAPathAndTheirRecordedDigest) {
  CodeIdentityFixture files;
  std::ofstream(files.dpkgInfo() / "tools.list") << "/.\n/usr\n/usr/bin\n/usr/bin/tool\n/usr/bin/with space\n";
  std::ofstream(files.dpkgInfo() / "tools.md5sums") << "0123456789ABCDEF0123456789abcdef  usr/bin/tool\n"
                                                    << "ffffffffffffffffffffffffffffffff  usr/bin/with space\n";
  std::ofstream(files.dpkgInfo() / "libthing:amd64.list") << "/.\n/usr\n/usr/lib/thing.so\n";
  std::ofstream(files.dpkgInfo() / "libthing:amd64.md5sums") << "00000000000000000000000000000000  usr/lib/thing.so";
  std::ofstream(files.dpkgInfo() / "tools.postinst") << "/usr/bin/not-a-list\n";
  DpkgDatabase dpkg(files.dpkgInfo());

  EXPECT_EQ(dpkg.packagesListing("/usr/bin/tool"), Names{"tools"});
  EXPECT_EQ(dpkg.packagesListing("/usr/lib/thing.so"), Names{"libthing:amd64"});
  EXPECT_EQ(dpkg.packagesListing("/usr"), (Names{"libthing:amd64", "tools"}));
  EXPECT_TRUE(dpkg.packagesListing("/usr/bin/not-a-list").empty());
  EXPECT_TRUE(dpkg.packagesListing("/usr/bin/too").empty());

  EXPECT_EQ(dpkg.recordedMD5("tools", "/usr/bin/tool"), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(dpkg.recordedMD5("tools", "/usr/bin/with space"), std::string(32, 'f'));
  EXPECT_EQ(dpkg.recordedMD5("libthing:amd64", "/usr/lib/thing.so"), std::string(32, '0'));
  EXPECT_FALSE(dpkg.recordedMD5("tools", "/usr/bin/with"));
  EXPECT_FALSE(dpkg.recordedMD5("tools", "/usr/lib/thing.so"));
  EXPECT_FALSE(dpkg.recordedMD5("absent", "/usr/bin/tool"));
  EXPECT_FALSE(dpkg.recordedMD5("../info/tools", "/usr/bin/tool"));

  EXPECT_EQ(DpkgDatabase::packageName("libthing:amd64"), "libthing");
  EXPECT_EQ(DpkgDatabase::packageName("tools"), "tools");
}

TEST(DpkgDatabase, BuildsItsIndexAgainWhenAPackageIsInstalled) {
  CodeIdentityFixture files;
  DpkgDatabase dpkg(files.dpkgInfo());
  EXPECT_TRUE(dpkg.packagesListing("/usr/bin/new").empty());
  // dpkg puts a new list in place by renaming it, which changes the folder.
  std::ofstream(files.dpkgInfo() / "new.list-new") << "/usr/bin/new\n";
  std::filesystem::rename(files.dpkgInfo() / "new.list-new", files.dpkgInfo() / "new.list");
  EXPECT_EQ(dpkg.packagesListing("/usr/bin/new"), Names{"new"});

  EXPECT_TRUE(DpkgDatabase(files.root() / "absent").packagesListing("/usr/bin/new").empty());
}

}  // namespace
}  // namespace corvane
