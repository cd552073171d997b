// A downloaded package against the item that signed it, and the root install program's own
// checks on its copy, with apt-get played by a recording program.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "TestPackage.hpp"
#include "UpdateKeys.hpp"
#include "corvane/updateinstall/UpdateInstall.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TestSigningKey;

const std::string url = "https://updates.example.org/corvane_2.0_all.deb";

void truncateBy(const fs::path& file, std::uintmax_t bytes) { fs::resize_file(file, fs::file_size(file) - bytes); }

void flipLastByte(const fs::path& file) {
  std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
  stream.seekg(-1, std::ios::end);
  char byte = 0;
  stream.get(byte);
  stream.seekp(-1, std::ios::end);
  stream.put(static_cast<char>(byte ^ 0x55));
}

TEST(UpdatePackage, AcceptsOnlyTheSignedPackageAsSigned) {
  const corvane::testing::TempFolder folder;
  const TestSigningKey key;
  const fs::path good = testing::buildTestPackage(folder.path(), "corvane", "2.0");
  const UpdateItem item = key.signedItem(testing::itemFor(good, "2.0", url));
  auto check = [&](const fs::path& deb, const UpdateItem& signedItem) {
    auto hashed = hashFile(deb, signedItem.length);
    if (!hashed) return std::expected<void, std::string>(std::unexpected(hashed.error()));
    return checkPackage(deb, *hashed, signedItem, key.verifier());
  };
  ASSERT_TRUE(check(good, item));

  const fs::path other = testing::buildTestPackage(folder.path(), "curl-helper", "2.0");
  const fs::path older = testing::buildTestPackage(folder.path(), "corvane", "1.9");
  const fs::path truncated = folder / "truncated.deb";
  fs::copy_file(good, truncated);
  truncateBy(truncated, 100);
  const fs::path flipped = folder / "flipped.deb";
  fs::copy_file(good, flipped);
  flipLastByte(flipped);
  const fs::path longer = folder / "longer.deb";
  fs::copy_file(good, longer);
  std::ofstream(longer, std::ios::app) << "x";
  UpdateItem unsignedItem = item;
  unsignedItem.signature = TestSigningKey().sign(itemStatement(item));

  struct Case {
    const char* name;
    fs::path deb;
    UpdateItem item;
    const char* says;
  };
  const Case cases[] = {
      {"another package, properly signed", other, key.signedItem(testing::itemFor(other, "2.0", url)), "not Corvane"},
      {"an older version signed as the newer", older, key.signedItem(testing::itemFor(older, "2.0", url)),
       "not the signed"},
      {"a truncated download", truncated, item, "incomplete"},
      {"a changed byte", flipped, item, "digest does not match"},
      {"more bytes than signed", longer, item, "larger than"},
      {"signed by someone else", good, unsignedItem, "not signed"},
  };
  for (const Case& c : cases) {
    const auto checked = check(c.deb, c.item);
    ASSERT_FALSE(checked) << c.name;
    EXPECT_NE(checked.error().find(c.says), std::string::npos) << c.name << ": " << checked.error();
  }
}

TEST(UpdateInstallArguments, RoundTripAndRefuseAnythingElse) {
  const UpdateInstallRequest request{"/home/u/.cache/corvane/updates/corvane_2.0_all.deb",
                                     {"2.0", url, 1234, std::string(64, 'b'), "c2ln"}};
  const std::vector<std::string> arguments = installArguments(request);
  const auto parsed = parseInstallArguments(arguments);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->package, request.package);
  EXPECT_EQ(parsed->item, request.item);

  auto changed = [&](std::size_t index, std::string value) {
    std::vector<std::string> copy = arguments;
    copy[index] = std::move(value);
    return copy;
  };
  std::vector<std::string> extra = arguments;
  extra.push_back("--yes");
  for (const auto& bad : {changed(0, "--file"), changed(1, "relative.deb"), changed(7, "12x"), changed(7, ""),
                          changed(3, "latest"), extra, std::vector<std::string>{}}) {
    EXPECT_FALSE(parseInstallArguments(bad));
  }
}

// The install program as root, in folders of this test, with apt-get played by a script that
// keeps what it was given and a copy of the package it was pointed at.
class UpdateInstallProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRoot("the install program checks and copies as root")) GTEST_SKIP() << *why;
    key.writePublicKey(folder / "key.pem");
    fs::create_directories(folder / "system");
    ::chmod((folder / "system").c_str(), 0700);
    std::ofstream(folder / "apt-get") << "#!/bin/sh\n"
                                         "echo \"$@\" > \""
                                      << (folder / "apt-args").string()
                                      << "\"\n"
                                         "stat -c '%u %a' \"$3\" > \""
                                      << (folder / "apt-copy-stat").string() << "\"\ncp \"$3\" \""
                                      << (folder / "apt-saw.deb").string() << "\"\n";
    ::chmod((folder / "apt-get").c_str(), 0755);
    deb = testing::buildTestPackage(folder.path(), "corvane", "2.0");
    item = key.signedItem(testing::itemFor(deb, "2.0", url));
    testing::writeDpkgRecords(folder / "dpkg", "1.0");
    fs::create_directories(folder / "etc");
  }

  // Runs the program; its status and what it said.
  std::pair<int, std::string> install(const fs::path& package, const UpdateItem& signedItem) {
    SubprocessOptions options;
    options.environment = {
        "CORVANE_UPDATE_KEY_FILE=" + (folder / "key.pem").string(),
        "CORVANE_SYSTEM_DIR=" + (folder / "system").string(), "CORVANE_UPDATE_APT_GET=" + (folder / "apt-get").string(),
        "CORVANE_UPDATE_DPKG_ADMINDIR=" + (folder / "dpkg").string(), "CORVANE_ETC_DIR=" + (folder / "etc").string()};
    auto ran = Subprocess::run(CORVANE_UPDATE_INSTALL_EXECUTABLE, installArguments({package, signedItem}), options);
    if (!ran) return {-1, ran.error().message};
    return {ran->exitStatus, ran->errorOutput};
  }

  corvane::testing::TempFolder folder;
  TestSigningKey key;
  fs::path deb;
  UpdateItem item;
};

TEST_F(UpdateInstallProgramTest, InstallsARootOwnedCopyAndRemovesItAfterwards) {
  const auto [status, said] = install(deb, item);
  ASSERT_EQ(status, 0) << said;
  std::string args;
  std::getline(std::ifstream(folder / "apt-args"), args);
  const fs::path staging = folder / "system" / "update";
  ASSERT_TRUE(args.starts_with("install --yes " + staging.string() + "/corvane-")) << args;
  std::string copyStat;
  std::getline(std::ifstream(folder / "apt-copy-stat"), copyStat);
  EXPECT_EQ(copyStat, "0 600");
  EXPECT_EQ(hashFile(folder / "apt-saw.deb", item.length)->sha256, item.sha256);
  EXPECT_TRUE(fs::is_empty(staging)) << "the copy is removed after apt-get";
  struct ::stat info {};
  ASSERT_EQ(::lstat(staging.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(UpdateInstallProgramTest, RefusesAndInstallsNothing) {
  const fs::path truncated = folder / "truncated.deb";
  fs::copy_file(deb, truncated);
  truncateBy(truncated, 10);
  const fs::path other = testing::buildTestPackage(folder.path(), "spotify-launcher", "2.0");
  UpdateItem badSignature = item;
  badSignature.signature = TestSigningKey().sign(itemStatement(item));
  // Checked by the user's process, then changed in place (same size) before root reads it.
  const fs::path swapped = folder / "swapped.deb";
  fs::copy_file(deb, swapped);
  ASSERT_EQ(hashFile(swapped, item.length)->sha256, item.sha256);
  flipLastByte(swapped);
  // ... or for a link to a file the user cannot read themselves.
  const fs::path linked = folder / "linked.deb";
  fs::create_symlink(deb, linked);

  struct Case {
    const char* name;
    fs::path package;
    UpdateItem item;
    const char* says;
  };
  const Case cases[] = {
      {"bad package signature", deb, badSignature, "not signed"},
      {"truncated download", truncated, item, "incomplete"},
      {"another package", other, key.signedItem(testing::itemFor(other, "2.0", url)), "not Corvane"},
      {"swapped after the check", swapped, item, "digest"},
      {"a symbolic link", linked, item, "could not be read as a file of the user who asked for it"},
  };
  for (const Case& c : cases) {
    const auto [status, said] = install(c.package, c.item);
    EXPECT_EQ(status, static_cast<int>(UpdateInstallStatus::refused)) << c.name << ": " << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.name << ": " << said;
    EXPECT_FALSE(fs::exists(folder / "apt-args")) << c.name << ": apt-get must not run";
  }
}

// A package built without the publisher's key has none to check with: nothing installs, whatever
// the update says.
TEST_F(UpdateInstallProgramTest, WithoutTheSigningKeyNothingInstalls) {
  fs::remove(folder / "key.pem");
  const auto [status, said] = install(deb, item);
  EXPECT_EQ(status, static_cast<int>(UpdateInstallStatus::refused)) << said;
  EXPECT_NE(said.find("update signing key"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(folder / "apt-args")) << "apt-get must not run";
}

// The whole way with a real package manager: the install program hands its checked copy to dpkg,
// which installs it into a throwaway root.
TEST_F(UpdateInstallProgramTest, DpkgInstallsTheCheckedCopyIntoAThrowawayRoot) {
  const fs::path root = folder / "root";
  for (const char* sub : {"var/lib/dpkg/updates", "var/lib/dpkg/info", "var/lib/dpkg/triggers", "usr/share"}) {
    fs::create_directories(root / sub);
  }
  std::ofstream(root / "var/lib/dpkg/status");
  std::ofstream(root / "var/lib/dpkg/available");
  std::ofstream(folder / "apt-get") << "#!/bin/sh\n"
                                       "[ \"$1 $2\" = \"install --yes\" ] || exit 64\n"
                                       "exec /usr/bin/dpkg --root=\""
                                    << root.string()
                                    << "\" --force-not-root --force-script-chrootless --log=/dev/null -i \"$3\"\n";
  const auto [status, said] = install(deb, item);
  ASSERT_EQ(status, 0) << said;
  std::string installed;
  std::getline(std::ifstream(root / "usr/share/corvane/version"), installed);
  EXPECT_EQ(installed, "2.0");
  std::ifstream statusFile(root / "var/lib/dpkg/status");
  const std::string recorded{std::istreambuf_iterator<char>(statusFile), {}};
  EXPECT_NE(recorded.find("Package: corvane\nStatus: install ok installed"), std::string::npos) << recorded;
  EXPECT_TRUE(fs::is_empty(folder / "system" / "update"));
}

TEST_F(UpdateInstallProgramTest, RefusesAKeyFileOthersCanChange) {
  ::chmod((folder / "key.pem").c_str(), 0666);
  const auto [status, said] = install(deb, item);
  EXPECT_EQ(status, static_cast<int>(UpdateInstallStatus::refused));
  EXPECT_NE(said.find("not protected"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(folder / "apt-args"));
}

}  // namespace
}  // namespace corvane
